// The batch's counters and progress: rows count once, retries and stops included.
#include "CBatchList.h"

#include <gtest/gtest.h>

using namespace engine;

TEST(BatchList, CountsEachRowOnceAndProgressSaysWhatWasConverted)
{
    // Each step acts on the batch in order; `value` is the progress to store and only 'p' reads
    // it.
    struct Step {
        char action;  // 'q' queue, 'f' finish, 'c' cancelled, 'p' set progress
        const char* path;
        int value;
    };
    // Expected state after all steps; progress runs to 10000 when every queued row is at 100, so
    // one row of two at 100 gives 5000 and one row of four at 50 gives 1250.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int finished, queued, progress;
    };
    const std::vector<Case> cases = {
        {"empty", {}, 0, 0, 0},
        {"two converted", {{'q', "a", 0}, {'q', "b", 0}, {'p', "a", 100}, {'f', "a", 0}}, 1, 2, 5000},
        {"a running row counts its share",
         {{'q', "a", 0}, {'q', "b", 0}, {'q', "c", 0}, {'q', "d", 0}, {'p', "a", 50}},
         0,
         4,
         1250},
        {"a retried row is one row, unfinished again",
         {{'q', "a", 0}, {'q', "b", 0}, {'p', "a", 100}, {'f', "a", 0}, {'q', "a", 0}},
         0,
         2,
         0},
        {"a result twice counts once", {{'q', "a", 0}, {'p', "a", 100}, {'f', "a", 0}, {'f', "a", 0}}, 1, 1, 10000},
        {"a result for a row outside the batch", {{'q', "a", 0}, {'f', "x", 0}}, 0, 1, 0},
        {"cancelled rows finish but add no progress",
         // a cancelled task sets its progress to 100, as a converted one does
         {{'q', "a", 0},
          {'q', "b", 0},
          {'q', "c", 0},
          {'q', "d", 0},
          {'p', "a", 100},
          {'f', "a", 0},
          {'p', "b", 100},
          {'c', "b", 0},
          {'p', "c", 100},
          {'c', "c", 0},
          {'p', "d", 100},
          {'c', "d", 0}},
         4,
         4,
         2500},
        {"a gone item counts nothing", {{'q', "a", 0}, {'q', "b", 0}, {'p', "a", -1}, {'p', "b", 50}}, 0, 2, 2500},
    };
    for (const Case& c : cases) {
        CBatchList batch;
        // One progress value per path text, shared by the batch and the steps that set it; a path
        // never queued still gets an entry here.
        std::map<std::string, ProgressValue> values;
        for (const Step& step : c.steps) {
            const QString path = QString::fromLatin1(step.path);
            ProgressValue& value = values[step.path];
            switch (step.action) {
            case 'q':
                // Each queue stores a new value, so a queued-again row starts at 0 and its earlier
                // 100 no longer counts, which is why the retry case expects progress 0.
                value = MakeProgressValue();
                batch.Queue(path, value);
                break;
            case 'p':
                value->store(step.value);
                break;
            default:
                // Both 'f' and 'c' end here; the flag tells a cancelled result from a converted
                // one.
                batch.Finish(path, step.action == 'c');
            }
        }
        EXPECT_EQ(batch.Finished(), c.finished) << c.name;
        EXPECT_EQ(batch.Queued(), c.queued) << c.name;
        EXPECT_EQ(batch.Progress(), c.progress) << c.name;
        // This holds in every case, including a result sent twice and a result for a path never
        // queued.
        EXPECT_LE(batch.Finished(), batch.Queued()) << c.name;
    }
}
