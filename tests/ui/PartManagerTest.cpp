// The page manager and the window's part forwarding, with recording pages.
#include "CImgPartMgr.h"
#include "SCtrlPart.h"
#include "SDlgBaseWnd.h"
#include "WindowMessages.h"

#include <QStackedWidget>
#include <gtest/gtest.h>

using namespace ui;
using widgets::SCtrlPart;

namespace {

struct Log {
    std::vector<std::string> calls;
};

class RecordingPage : public IImgPart {
public:
    RecordingPage(SCtrlPart* part, Log& log, std::string name, bool takesCommands = false)
        : IImgPart(part)
        , log_(log)
        , name_(std::move(name))
        , takesCommands_(takesCommands)
    {
    }
    void OnInit() override { log_.calls.push_back(name_ + ".init"); }
    bool OnCommand(int code, int id) override
    {
        log_.calls.push_back(name_ + ".command" + std::to_string(id));
        return takesCommands_;
    }
    bool OnTimer(int id) override
    {
        log_.calls.push_back(name_ + ".timer" + std::to_string(id));
        return false;
    }
    void SetSettings(engine::CImgParam* settings) override
    {
        log_.calls.push_back(name_ + ".settings");
        IImgPart::SetSettings(settings);
    }

private:
    Log& log_;
    std::string name_;
    bool takesCommands_;
};

class PartManagerTest : public ::testing::Test {
protected:
    widgets::SDlgBaseWnd window;
    QStackedWidget* tabs = new QStackedWidget(&window);
    SCtrlPart* caption = new SCtrlPart(&window);
    SCtrlPart* home = new SCtrlPart(tabs);
    SCtrlPart* convert = new SCtrlPart(tabs);
    engine::CImgParam settings;
    Log log;
    RecordingPage captionHandler{caption, log, "caption"};
    CImgPartMgr pages{window, tabs, &settings};

    void SetUp() override
    {
        tabs->addWidget(home);
        tabs->addWidget(convert);
        caption->SetHandler(&captionHandler);
        window.RegisterPart(caption);
        pages.AddPage(0, std::make_unique<RecordingPage>(home, log, "home"));
        pages.AddPage(1, std::make_unique<RecordingPage>(convert, log, "convert", true));
    }

    bool Forward(unsigned message, uintptr_t wParam)
    {
        bool handled = false;
        window.ForwardMessage(message, wParam, 0, handled);
        return handled;
    }
};

TEST_F(PartManagerTest, SwitchingRegistersOnlyTheCurrentPageAfterTheBars)
{
    pages.SwitchPage(0);
    EXPECT_EQ(window.Parts(), (QList<SCtrlPart*>{caption, home}));
    EXPECT_EQ(tabs->currentWidget(), home);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"home.settings", "home.init"}));
    EXPECT_EQ(pages.Current()->Part(), home);

    pages.SwitchPage(1);
    EXPECT_EQ(window.Parts(), (QList<SCtrlPart*>{caption, convert}));
    EXPECT_EQ(tabs->currentWidget(), convert);
    EXPECT_EQ(pages.CurrentNumber(), 1);
}

TEST_F(PartManagerTest, AnUnknownPageLeavesTheTabAndUnregistersTheOldPart)
{
    pages.SwitchPage(1);
    pages.SwitchPage(7);
    EXPECT_EQ(pages.CurrentNumber(), 1);
    EXPECT_EQ(tabs->currentWidget(), convert);
    EXPECT_EQ(window.Parts(), (QList<SCtrlPart*>{caption}));
}

TEST_F(PartManagerTest, MessagesGoToThePartsInOrderUntilOneHandlesThem)
{
    pages.SwitchPage(1);
    log.calls.clear();
    EXPECT_TRUE(Forward(widgets::WM_COMMAND, widgets::MakeCommand(0, 4)));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"caption.command4", "convert.command4"}));

    log.calls.clear();
    EXPECT_FALSE(Forward(widgets::WM_TIMER, 99));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"caption.timer99", "convert.timer99"}));

    log.calls.clear();
    EXPECT_FALSE(Forward(0x0200 /* a mouse message */, 0));
    EXPECT_TRUE(log.calls.empty()) << "only commands, timers, copy-data and user messages are forwarded";
}

TEST_F(PartManagerTest, TheOtherPageHearsNothing)
{
    pages.SwitchPage(0);
    log.calls.clear();
    Forward(widgets::WM_COMMAND, widgets::MakeCommand(0, 4));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"caption.command4", "home.command4"}));
}

}  // namespace
