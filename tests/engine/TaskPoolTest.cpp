/*
 * Checks the KvVector key-value container, the CStateUtil bit flags and CTaskPool's scheduling and
 * cancelling of tasks. SleepyTask records into a shared Recorder how many tasks run at once and in
 * what order they start. ConvertTaskPoolTest routes each UM_FILE_CONVERTED message through
 * TestWindow's handler into the results list. The pool tests pump this thread's messages with
 * PumpUntil while workers run. They end with CancelAll(true) and then Drain, so every message the
 * workers posted is handled before the counts are checked.
 */
#include "CConvertTask.h"
#include "CStateUtil.h"
#include "CTaskPool.h"
#include "KvVector.h"
#include "RecordingConverter.h"
#include "TestWindow.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

using namespace engine;

TEST(KvVector, KeepsTheIndexConsistent)
{
    KvVector<QString, int> v;
    v.Set(QStringLiteral("a"), 1);
    v.Set(QStringLiteral("b"), 2);
    v.Set(QStringLiteral("c"), 3);
    v.Set(QStringLiteral("b"), 20);  // replaced in place
    // Values keeps insertion order, so replacing "b" leaves it in the middle position.
    EXPECT_EQ(v.Values(), (std::vector<int>{1, 20, 3}));
    // Removing the first entry shifts the later ones, and the index must follow: "b" moves from 1
    // to 0 and "c" from 2 to 1.
    v.RemoveAt(0);
    EXPECT_EQ(v.IndexOf(QStringLiteral("a")), -1);
    EXPECT_EQ(v.IndexOf(QStringLiteral("b")), 0);
    EXPECT_EQ(v.IndexOf(QStringLiteral("c")), 1);
    EXPECT_EQ(v.Get(QStringLiteral("c")), 3);
    try {
        // Get on a missing key throws KvVectorError, so FAIL is reached only if nothing was
        // thrown.
        v.Get(QStringLiteral("zz"));
        FAIL() << "a missing key must raise";
    } catch (const KvVectorError& error) {
        // The exact text of the error is pinned, including the call it names.
        EXPECT_EQ(error.text, QStringLiteral("call KvVector<KEY, VALUE>::Get(KEY key):\n在数组中找不到对应的key"));
    }
    v.Clear();
    EXPECT_TRUE(v.Empty());
}

TEST(StateUtil, Flags)
{
    CStateUtil s;
    s.Add(2 | 4);
    EXPECT_TRUE(s.Has(2));
    EXPECT_TRUE(s.Has(2 | 4));
    // Has passes only when every bit of the mask is set: after Add(2 | 4) the mask 1 | 2 fails
    // because bit 1 is clear.
    EXPECT_FALSE(s.Has(1 | 2));
    s.Remove(2);
    EXPECT_FALSE(s.Has(2));
    // Set replaces all flags, so bit 4 from the earlier Add is gone as well.
    s.Set(1);
    EXPECT_EQ(s.flags, 1);
}

namespace {

// Records how many tasks run at once and in which order they started.
struct Recorder {
    // Guards every field below, which worker threads and the test thread both read.
    std::mutex mutex;
    std::vector<int> started;
    int running = 0;
    // Peak value of running, raised on each start.
    int maxRunning = 0;
};

class SleepyTask : public ITask {
public:
    SleepyTask(Recorder& recorder, int id, int ms, const std::atomic<bool>* gate = nullptr)
        : recorder_(recorder)
        , id_(id)
        , ms_(ms)
        , gate_(gate)
    {
    }
    // Records the start and raises the running count under the lock, waits while the gate is
    // closed (a null gate means no wait), sleeps ms_, then lowers the count.
    bool Run() override
    {
        {
            std::lock_guard<std::mutex> lock(recorder_.mutex);
            recorder_.started.push_back(id_);
            recorder_.maxRunning = std::max(recorder_.maxRunning, ++recorder_.running);
        }
        while (gate_ && !*gate_)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(ms_));
        std::lock_guard<std::mutex> lock(recorder_.mutex);
        --recorder_.running;
        return true;
    }
    // Reports success without stopping a Run in progress; these tests end their tasks through the
    // gate.
    bool Cancel() override { return true; }

private:
    Recorder& recorder_;
    int id_;
    int ms_;
    const std::atomic<bool>* gate_;
};

}  // namespace

TEST(TaskPool, RunsInAddOrderWithinTheLimitAndReportsIdle)
{
    TestWindow window;
    CTaskPool pool;
    pool.SetNotifyWindow(window.Handle());
    // A limit of zero is raised to one worker.
    pool.SetMaxThreads(0);
    EXPECT_EQ(pool.MaxThreads(), 1);
    pool.SetMaxThreads(2);
    Recorder recorder;
    // Holds every started task inside Run, so the test can see how many run at once before any
    // finishes.
    std::atomic<bool> gate{false};
    for (int i = 0; i < 5; ++i)
        pool.AddTask(QStringLiteral("/src/%1.png").arg(i), std::make_shared<SleepyTask>(recorder, i, 5, &gate));
    EXPECT_TRUE(pool.IsBusy());
    // Waits until both workers are inside Run and held by the gate.
    ASSERT_TRUE(PumpUntil([&] {
        std::lock_guard<std::mutex> lock(recorder.mutex);
        return recorder.running == 2;
    }));
    {
        std::lock_guard<std::mutex> lock(recorder.mutex);
        EXPECT_EQ(recorder.started.size(), 2u);  // the third waits for a free worker
    }
    // Opens the gate: the held tasks finish and the waiting three start one by one.
    gate = true;
    // The pool must report idle and have posted at least one batch-finished message.
    ASSERT_TRUE(PumpUntil([&] { return !pool.IsBusy() && window.Count(UM_BATCH_FINISHED) > 0; }));
    pool.CancelAll(true);  // joins the workers: every post they made is queued
    ASSERT_TRUE(window.Drain());
    // Tasks start in the order they were added.
    EXPECT_EQ(recorder.started, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(recorder.maxRunning, 2);
    EXPECT_GE(window.Count(UM_BATCH_FINISHED), 1);
    EXPECT_LE(window.Count(UM_BATCH_FINISHED), 2);  // once per worker that ended with none active
    // A finished task's path is no longer held by the pool.
    EXPECT_FALSE(pool.HasTask(QStringLiteral("/src/0.png")));
}

TEST(TaskPool, LoweringTheLimitRetiresSurplusWorkers)
{
    CTaskPool pool;
    // All three tasks of the first batch start at once and stay held by the gate.
    pool.SetMaxThreads(3);
    Recorder first;
    std::atomic<bool> gate{false};
    for (int i = 0; i < 3; ++i)
        pool.AddTask(QStringLiteral("/a/%1").arg(i), std::make_shared<SleepyTask>(first, i, 0, &gate));
    ASSERT_TRUE(PumpUntil([&] {
        std::lock_guard<std::mutex> lock(first.mutex);
        return first.running == 3;
    }));
    // The limit is lowered while three workers are busy. When the gate opens, the surplus workers
    // must retire, so the second batch runs one task at a time.
    pool.SetMaxThreads(1);
    Recorder second;
    for (int i = 0; i < 4; ++i)
        pool.AddTask(QStringLiteral("/b/%1").arg(i), std::make_shared<SleepyTask>(second, i, 10));
    gate = true;
    ASSERT_TRUE(PumpUntil([&] { return !pool.IsBusy() && second.started.size() == 4; }));
    EXPECT_EQ(first.maxRunning, 3);
    // One worker ran all four ungated tasks, each for 10 ms, in the order they were added.
    EXPECT_EQ(second.maxRunning, 1);
    EXPECT_EQ(second.started, (std::vector<int>{0, 1, 2, 3}));
}

namespace {

class ConvertTaskPoolTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    TestWindow window;
    std::vector<CImgTaskResult> results;
    std::function<void(const CImgTaskResult&)> onResult;  // runs while the worker still waits
    // Declared last, so it is destroyed before window, results and tmp.
    CTaskPool pool;

    void SetUp() override
    {
        // Ignores every other message (returns 0). For UM_FILE_CONVERTED it takes the result the
        // message carries and stores it, then calls onResult with it.
        window.handler = [this](unsigned message, uintptr_t wParam, intptr_t) -> intptr_t {
            if (message != UM_FILE_CONVERTED)
                return 0;
            if (const ResultSlot result = TakeResult(wParam)) {
                results.push_back(*result);
                if (onResult)
                    onResult(*result);
            }
            return 1;
        };
        pool.SetNotifyWindow(window.Handle());
    }

    // Every task made here writes in folder mode into the same "out" folder under tmp, and reports
    // to the test window.
    std::shared_ptr<CConvertTask> MakeTask(RecordingFactory& factory, const QString& name)
    {
        auto task = std::make_shared<CConvertTask>(factory);
        task->notifyWnd = window.Handle();
        task->sourcePath = tmp.filePath(name);
        task->progress = MakeProgressValue();
        task->param.outType = engine::OutputMode::Folder;
        task->param.dir = tmp.filePath(QStringLiteral("out"));
        return task;
    }
};

}  // namespace

TEST_F(ConvertTaskPoolTest, CancellingPendingAndRunningTasks)
{
    RecordingFactory blocking;  // the running task waits in ReadImage until it is cancelled
    // Set once the running task's worker has reached ReadImage.
    std::atomic<bool> reading{false};
    auto running = MakeTask(blocking, QStringLiteral("run.png"));
    // Keeps the first task inside ReadImage until its cancel flag is set, so it is still running
    // when the later steps happen.
    blocking.converter.duringRead = [&] {
        reading = true;
        while (!running->cancelFlag->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    RecordingFactory idle;
    // The test expects this task to stay queued behind the blocked one and never reach its
    // factory.
    auto pending = MakeTask(idle, QStringLiteral("wait.png"));

    pool.AddTask(running->sourcePath, running);
    pool.AddTask(pending->sourcePath, pending);
    ASSERT_TRUE(PumpUntil([&] { return reading.load(); }));
    pool.AddTask(running->sourcePath, MakeTask(idle, QStringLiteral("run.png")));  // still there: refused

    // A queued task is answered synchronously: its result is already in results when CancelTask
    // returns.
    EXPECT_TRUE(pool.CancelTask(pending->sourcePath));
    ASSERT_EQ(results.size(), 1u);  // answered at once, on this thread
    EXPECT_EQ(results[0].sourcePath, pending->sourcePath);
    EXPECT_EQ(results[0].cancelled, 1);
    EXPECT_TRUE(idle.converter.calls.empty());
    EXPECT_EQ(idle.created, 0);  // never run

    // Sets the running task's cancel flag, which releases the loop in duringRead. Its result then
    // arrives by message.
    EXPECT_TRUE(pool.CancelTask(running->sourcePath));
    ASSERT_TRUE(PumpUntil([&] { return results.size() == 2 && !pool.IsBusy(); }));
    EXPECT_EQ(results[1].sourcePath, running->sourcePath);
    EXPECT_EQ(results[1].cancelled, 1);
    // A cancelled conversion leaves no output file behind.
    EXPECT_FALSE(QFileInfo::exists(results[1].outputPath));
    // The path is no longer in the pool, so a second cancel finds nothing.
    EXPECT_FALSE(pool.CancelTask(running->sourcePath));

    // Once its result has arrived the path may be added again.
    RecordingFactory again;
    pool.AddTask(running->sourcePath, MakeTask(again, QStringLiteral("run.png")));
    ASSERT_TRUE(PumpUntil([&] { return results.size() == 3 && !pool.IsBusy(); }));
    // The re-added task runs to completion.
    EXPECT_EQ(results[2].code, kConverted);
    pool.CancelAll(true);
    ASSERT_TRUE(window.Drain());
    // After the join and drain, the count is unchanged: no late or duplicate result arrived.
    EXPECT_EQ(results.size(), 3u);  // no result lost or delivered twice
}

// The window retries a stopped row as soon as its answer arrives, while the worker that ran it
// has not yet taken it off the pool's list: the retry must run, not be dropped as a duplicate.
TEST_F(ConvertTaskPoolTest, APathQueuedAgainTheMomentItsAnswerArrivesRuns)
{
    RecordingFactory blocking;
    std::atomic<bool> reading{false};
    auto stopped = MakeTask(blocking, QStringLiteral("row.png"));
    blocking.converter.duringRead = [&] {
        reading = true;
        // Holds the worker in ReadImage while the flag is false.
        stopped->cancelFlag->wait(false);  // until the cancel arrives
    };
    RecordingFactory retry;
    bool queued = false;
    // Runs inside the message handler for the cancelled result. The pool must already treat the
    // path as free: HasTask is false and CancelTask refuses. The same path is re-added at once,
    // and queued stops this from repeating on the second result.
    onResult = [&](const CImgTaskResult& result) {
        if (result.cancelled && !queued) {
            EXPECT_FALSE(pool.HasTask(stopped->sourcePath));
            EXPECT_FALSE(pool.CancelTask(stopped->sourcePath));
            pool.AddTask(stopped->sourcePath, MakeTask(retry, QStringLiteral("row.png")));
            EXPECT_TRUE(pool.HasTask(stopped->sourcePath));
            queued = true;
        }
    };
    pool.AddTask(stopped->sourcePath, stopped);
    ASSERT_TRUE(PumpUntil([&] { return reading.load(); }));
    EXPECT_TRUE(pool.CancelTask(stopped->sourcePath));
    ASSERT_TRUE(PumpUntil([&] { return results.size() == 2 && !pool.IsBusy(); }));
    // The first result is the stopped run and the second is the retry, which converted.
    EXPECT_EQ(results[0].cancelled, 1);
    EXPECT_EQ(results[1].cancelled, 0);
    EXPECT_EQ(results[1].code, kConverted);
    EXPECT_FALSE(pool.HasTask(stopped->sourcePath));  // the old run's removal kept the index whole
    pool.CancelAll(true);
    ASSERT_TRUE(window.Drain());
    EXPECT_EQ(results.size(), 2u);
}

// A program killed while a file is read would otherwise leave that file's empty reservation.
TEST_F(ConvertTaskPoolTest, OutputIsReservedOnlyWhenTheWriteBegins)
{
    // Lists every file, hidden ones included, anywhere under the folder.
    auto filesUnder = [](const QString& folder) {
        QStringList files;
        for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
            files << it.next();
        return files;
    };
    RecordingFactory factory;
    auto task = MakeTask(factory, QStringLiteral("late.png"));
    // Starts non-empty, so the check below fails if duringRead never ran.
    QStringList duringRead = {QStringLiteral("not called")};
    factory.converter.duringRead = [&] { duringRead = filesUnder(task->param.dir); };
    pool.AddTask(task->sourcePath, task);
    ASSERT_TRUE(PumpUntil([&] { return results.size() == 1 && !pool.IsBusy(); }));
    // While the source is being read, nothing exists under the output folder yet.
    EXPECT_EQ(duringRead, QStringList());
    EXPECT_EQ(results[0].code, kConverted);
    // After the write, exactly one file exists: the reported output.
    EXPECT_EQ(filesUnder(task->param.dir), QStringList{results[0].outputPath});
    EXPECT_EQ(task->outputPath, results[0].outputPath);
    // The converter's last recorded call refers to the reserved output path.
    EXPECT_TRUE(factory.converter.calls.back().find(results[0].outputPath.toStdString()) != std::string::npos);
}

TEST_F(ConvertTaskPoolTest, CancelAllAnswersEveryTaskOnce)
{
    pool.SetMaxThreads(2);
    std::vector<std::unique_ptr<RecordingFactory>> factories;
    std::atomic<int> reading{0};
    std::vector<std::shared_ptr<CConvertTask>> tasks;
    for (int i = 0; i < 6; ++i) {
        factories.push_back(std::make_unique<RecordingFactory>());
        auto task = MakeTask(*factories.back(), QStringLiteral("f%1.png").arg(i));
        // A raw pointer is captured, and tasks keeps the object alive for the whole test.
        CConvertTask* raw = task.get();
        factories.back()->converter.duringRead = [&reading, raw] {
            ++reading;
            while (!raw->cancelFlag->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        tasks.push_back(task);
        pool.AddTask(task->sourcePath, task);
    }
    // Both workers are now blocked in ReadImage and four tasks are still queued.
    ASSERT_TRUE(PumpUntil([&] { return reading == 2; }));
    // Cancels everything without waiting: the two running tasks are released through their flags,
    // and the four queued ones are answered without running.
    pool.CancelAll(false);
    // All six tasks are answered and exactly one batch-finished message is posted.
    ASSERT_TRUE(PumpUntil([&] { return results.size() == 6 && window.Count(UM_BATCH_FINISHED) == 1; }));
    pool.CancelAll(true);
    ASSERT_TRUE(window.Drain());
    EXPECT_EQ(results.size(), 6u);
    QSet<QString> sources;
    for (const CImgTaskResult& result : results) {
        EXPECT_EQ(result.cancelled, 1);
        sources.insert(result.sourcePath);
    }
    // Six distinct source paths among six results means each task was answered exactly once.
    EXPECT_EQ(sources.size(), 6);
    EXPECT_EQ(window.Count(UM_BATCH_FINISHED), 1);
}
