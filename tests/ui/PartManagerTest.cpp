// The page manager, with recording pages.
#include "CImgPartMgr.h"
#include "SCtrlPart.h"

#include <QStackedWidget>
#include <gtest/gtest.h>

using namespace ui;
using widgets::SCtrlPart;

namespace {

// Both pages append to one shared Log, so the vector records the order of calls across pages.
struct Log {
    std::vector<std::string> calls;
};

class RecordingPage : public IImgPart {
public:
    RecordingPage(SCtrlPart* part, Log& log, std::string name)
        : IImgPart(part)
        , log_(log)
        , name_(std::move(name))
    {
    }
    void OnInit() override { log_.calls.push_back(name_ + ".init"); }
    // SetSettings still calls the base class, so the page keeps whatever IImgPart stores while the
    // call is logged.
    void SetSettings(engine::CImgParam* settings) override
    {
        log_.calls.push_back(name_ + ".settings");
        IImgPart::SetSettings(settings);
    }

private:
    Log& log_;
    std::string name_;
};

// The order of members matters. The parts are created with tabs as their Qt parent, which deletes
// them. settings is declared before pages, which takes its address. pages is declared last, so it
// is destroyed first, while the widgets its pages refer to still exist.
class PartManagerTest : public ::testing::Test {
protected:
    QStackedWidget tabs;
    SCtrlPart* home = new SCtrlPart(&tabs);
    SCtrlPart* convert = new SCtrlPart(&tabs);
    engine::CImgParam settings;
    Log log;
    CImgPartMgr pages{&tabs, &settings};

    void SetUp() override
    {
        tabs.addWidget(home);
        tabs.addWidget(convert);
        pages.AddPage(0, std::make_unique<RecordingPage>(home, log, "home"));
        pages.AddPage(1, std::make_unique<RecordingPage>(convert, log, "convert"));
    }
};

// The expected order is that the page gets its settings before OnInit runs. The part's Handler is
// then the current page.
TEST_F(PartManagerTest, SwitchingGivesThePageTheSettingsThenInitialisesAndShowsIt)
{
    pages.SwitchPage(0);
    EXPECT_EQ(tabs.currentWidget(), home);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"home.settings", "home.init"}));
    EXPECT_EQ(pages.Current()->Part(), home);
    EXPECT_EQ(home->Handler(), pages.Current());

    log.calls.clear();
    pages.SwitchPage(1);
    EXPECT_EQ(tabs.currentWidget(), convert);
    EXPECT_EQ(pages.CurrentNumber(), 1);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"convert.settings", "convert.init"}));
}

// Page 7 was never added, so the switch changes neither the shown widget nor the current number,
// and calls nothing on either page.
TEST_F(PartManagerTest, AnUnknownPageLeavesTheTabAndTheCurrentPage)
{
    pages.SwitchPage(1);
    log.calls.clear();
    pages.SwitchPage(7);
    EXPECT_EQ(pages.CurrentNumber(), 1);
    EXPECT_EQ(tabs.currentWidget(), convert);
    EXPECT_TRUE(log.calls.empty());
}

}  // namespace
