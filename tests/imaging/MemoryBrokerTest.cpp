// The memory budget all helpers share: who runs, who waits paused, who gives its memory back.
#include <gtest/gtest.h>

#include "MemoryBroker.h"

using quill::MemoryBroker;
using Verdict = MemoryBroker::Verdict;

namespace {

constexpr uint64_t MB = 1 << 20;

// Steps on three converters a, b, c (files started in that order) sharing 1000 MB.
struct Step {
    int who;  // 0 a, 1 b, 2 c
    uint64_t resident;
    Verdict expected;
};

}  // namespace

TEST(MemoryBroker, FilesShareOneBudgetAndTheEldestAlwaysGoesOn) {
    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"together within the budget all run",
         {{0, 400 * MB, Verdict::Go}, {1, 500 * MB, Verdict::Go}, {2, 100 * MB, Verdict::Go}}},
        {"a younger file beyond the budget waits until there is room",
         {{0, 600 * MB, Verdict::Go},
          {1, 500 * MB, Verdict::Wait},
          {1, 500 * MB, Verdict::Wait},
          {0, 300 * MB, Verdict::Go},
          {1, 500 * MB, Verdict::Go}}},
        {"the eldest needing more makes the youngest holder give way, once",
         {{0, 300 * MB, Verdict::Go},
          {1, 300 * MB, Verdict::Go},
          {2, 300 * MB, Verdict::Go},
          {0, 500 * MB, Verdict::Go},
          {1, 300 * MB, Verdict::Wait},
          {2, 300 * MB, Verdict::Yield},
          {2, 0, Verdict::Go},
          {1, 300 * MB, Verdict::Go}}},
        {"one file alone may use the whole budget", {{1, 1000 * MB, Verdict::Go}, {0, 0, Verdict::Go}}},
    };
    for (const auto& c : cases) {
        MemoryBroker broker;
        broker.SetTotal(1000 * MB);
        const uint64_t ids[3] = {broker.Join(), broker.Join(), broker.Join()};
        for (uint64_t id : ids) broker.StartFile(id);
        int n = 0;
        for (const Step& step : c.steps)
            EXPECT_EQ(broker.Report(ids[step.who], step.resident), step.expected) << c.what << ", step " << n++;
    }
}

TEST(MemoryBroker, AFileThatGaveWayStartsAgainWhenThereIsRoomOrItIsTheEldest) {
    MemoryBroker broker;
    broker.SetTotal(1000 * MB);
    const uint64_t a = broker.Join(), b = broker.Join();
    broker.StartFile(a);
    broker.StartFile(b);
    broker.Report(a, 700 * MB);
    EXPECT_FALSE(broker.HasRoom(b, 400 * MB));
    EXPECT_TRUE(broker.HasRoom(b, 300 * MB));
    EXPECT_TRUE(broker.HasRoom(a, 2000 * MB));  // the eldest never waits for room
    broker.Leave(a);                            // its converter is done: b is the eldest now
    EXPECT_TRUE(broker.HasRoom(b, 2000 * MB));
    EXPECT_EQ(broker.PeakTotal(), 700 * MB);
}
