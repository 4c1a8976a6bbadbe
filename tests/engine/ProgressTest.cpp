/*
 * Checks how a progress monitor turns stage callbacks into a shared progress value. A tag filter
 * picks which callbacks count, the done/total fraction is mapped into a base and span, and the
 * value never falls. It also checks that the task's cancel flag is seen through the monitor and
 * that a null target is accepted. Finally it checks how BatchProgress averages per-task
 * percentages onto a scale of 10000.
 */
#include "CCMNProgress.h"

#include <gtest/gtest.h>

using namespace engine;

TEST(Progress, StageMonitorMapsCallbacksIntoItsRange)
{
    // A filter matches on the tag's first five characters; start is the value before the callback.
    struct Case {
        const char* filter;  // null: no filter
        int base, span;
        const char* tag;
        int done, total;
        int start;
        int expected;
    };
    // Worked: 50/100 of span 20 from base 0 gives 10, and 1/3 of 25 is 8.33, truncated to 8, plus
    // base 40 gives 48. A tag shorter than the filter never matches. A value already at 50 is not
    // lowered to 2. A total of 0 changes nothing.
    const Case cases[] = {
        {"Load/", 0, 20, "Load/Image", 50, 100, 0, 10},
        {"Load/", 0, 20, "Save/Image", 50, 100, 0, 0},    // another stage's tag
        {"Dithe", 40, 25, "Dither/Image", 1, 3, 0, 48},   // 8.33 truncated
        {"Load/", 0, 20, "Load", 100, 100, 0, 0},         // shorter than 5: never matches
        {"Load/", 0, 20, "Load/Image", 10, 100, 50, 50},  // never goes back
        {"Save/", 85, 15, "Save/Image", 5, 0, 3, 3},      // total 0: no update
        {nullptr, 20, 20, "anything", 100, 100, 0, 40},
    };
    for (const Case& c : cases) {
        ProgressValue value = MakeProgressValue(c.start);
        CCMNProgress monitor(value, MakeCancelFlag(), 0);
        monitor.SetRange(c.base, c.span);
        if (c.filter)
            monitor.SetTag(c.filter);
        // OnProgress returns true in every case, even when it ignores the callback.
        EXPECT_TRUE(monitor.OnProgress(c.tag, c.done, c.total));
        EXPECT_EQ(value->load(), c.expected) << c.tag << " " << c.done << "/" << c.total;
    }
}

TEST(Progress, MonitorReportsTheTasksCancelFlagAndToleratesNoTarget)
{
    CancelFlag cancel = MakeCancelFlag();
    // With no value to update, the callback must still succeed, and the stage number is kept as
    // given.
    CCMNProgress monitor(nullptr, cancel, 3);
    EXPECT_EQ(monitor.GetStage(), 3);
    EXPECT_TRUE(monitor.OnProgress("Load/", 1, 2));
    EXPECT_FALSE(monitor.IsCancelled());
    *cancel = true;
    EXPECT_TRUE(monitor.IsCancelled());
}

TEST(Progress, BatchValue)
{
    EXPECT_EQ(BatchProgress({}), 0);
    EXPECT_EQ(BatchProgress({MakeProgressValue(100), MakeProgressValue(50), MakeProgressValue(0)}), 5000);
    EXPECT_EQ(BatchProgress({MakeProgressValue(100), MakeProgressValue(100)}), 10000);
    // Worked: (1 + 0 + 0) / 3 is 0.333 percent, which becomes 33 after truncation.
    EXPECT_EQ(BatchProgress({MakeProgressValue(1), MakeProgressValue(0), MakeProgressValue(0)}), 33);
}
