// The main window's dialog operations run the real dialogs, and its widgets show their
// tooltips in the program's tooltip window.
#include "CAdtrError.h"
#include "CEngineBridge.h"
#include "CUiRoot.h"
#include "UiTestSeams.h"
#include "EventLoop.h"
#include "GatedFactory.h"
#include "SDlgErrorFile.h"
#include "SDlgSuccess.h"
#include "SDlgTipChina.h"
#include "SMgrTooltip.h"
#include "SMsgMain.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ui;

namespace {

// Each test builds a whole UI root over a gated factory and records every modal dialog that would
// have run.
class WindowDialogsTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    GatedFactory factory;
    std::unique_ptr<CUiRoot> root;
    std::vector<std::string> shown;

    void SetUp() override
    {
        // The common application data path points into the temporary directory, which is removed
        // along with the fixture.
        qputenv("NORVALE_COMMON_APPDATA", tmp.filePath(QStringLiteral("common")).toUtf8());
        root = std::make_unique<CUiRoot>(factory, TestSeams());
        root->Build();
        // The hook replaces running each dialog modally. It records the dialog's class name, plus
        // for SDlgTipChina its lines joined by '|', and answers kCodeOk as if the user had
        // confirmed.
        widgets::SDlgBase::SetModalHook([this](widgets::SDlgBase& dialog) {
            shown.push_back(dialog.metaObject()->className());
            if (auto* tip = qobject_cast<SDlgTipChina*>(&dialog))
                shown.push_back(tip->Lines().join(u'|').toStdString());
            return widgets::kCodeOk;
        });
    }

    void TearDown() override
    {
        // The hook captures this fixture, so it is cleared before the root and the fixture go
        // away.
        widgets::SDlgBase::SetModalHook(nullptr);
        root.reset();
    }
};

TEST_F(WindowDialogsTest, TheEnginesDialogOperationsRunTheDialogs)
{
    CEngineBridge& bridge = root->Bridge();
    // The message's line break arrives at SDlgTipChina as two separate lines, seen in the recorded
    // text below.
    EXPECT_EQ(bridge.ShowTip(QStringLiteral("提示"),
                             QStringLiteral("正在执行转换操作中！\n请在转换完成后再执行此操作。"),
                             QStringLiteral("确定"), QString()),
              1);
    EXPECT_EQ(bridge.RunSuccessDialog(), 1);
    engine::CAdtrError errors;
    errors.Add(5, QStringLiteral("/in/a.png"), QStringLiteral("write failed"));
    EXPECT_EQ(bridge.ShowErrorFileDialog(errors), 1);
    // Ending the error dialog empties the error list it was given.
    EXPECT_EQ(errors.Count(), 0) << "the list is cleared when the dialog ends";
    // The dialogs ran in call order, each exactly once.
    EXPECT_EQ(shown,
              (std::vector<std::string>{"ui::SDlgTipChina", "正在执行转换操作中！|请在转换完成后再执行此操作。",
                                        "ui::SDlgSuccess", "ui::SDlgErrorFile"}));
}

// Building the root installs a tooltip manager. It serves the childless close button but not the
// main window itself.
TEST_F(WindowDialogsTest, TheMainWindowsChildlessWidgetsUseTheProgramsTooltip)
{
    ASSERT_NE(SMgrTooltip::Installed(), nullptr);
    auto* close = root->Window().Find<QPushButton>("btn_close");
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(SMgrTooltip::Installed()->Covers(close));
    EXPECT_FALSE(SMgrTooltip::Installed()->Covers(&root->Window()));
}

}  // namespace
