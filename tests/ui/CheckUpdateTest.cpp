// The update check against stand-in product services: which dialog is shown with which texts,
// and the updater started beside the program with the exact pairs, or the error when it cannot be.
#include "CNullProductServices.h"
#include "CheckUpdate.h"
#include "EventLoop.h"
#include "ProductServices.h"
#include "SDlgTipChina.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

class FakeServices : public online::CNullProductServices {
public:
    QString LatestVersion() override { return latest; }
    QString CurrentVersion() override { return QStringLiteral("366"); }
    QString ConfigValue(const QString& key) override
    {
        return key == QStringLiteral("ForceUpdate") ? force : QString();
    }
    QString VersionForm() override { return QStringLiteral("form-1"); }

    QString latest = QStringLiteral("367");
    QString force;
};

// What a tip dialog showed.
struct Shown {
    QString title;
    QStringList lines;
    QString ok;
    QString cancel;  // empty when the cancel button is hidden
    QWidget* owner;
};

class CheckUpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        online::SetProductServices(&services);
        program = dir.path() + QStringLiteral("/nor vale/norvale");
        updater = dir.path() + QStringLiteral("/nor vale/TovUp");
        arguments = dir.path() + QStringLiteral("/arguments.txt");
        ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/nor vale")));
        ui::SetUpdateProgramFile(program);
        widgets::SDlgBase::SetModalHook([this](widgets::SDlgBase& dialog) {
            auto& tip = static_cast<ui::SDlgTipChina&>(dialog);
            auto* cancel = tip.Find<QPushButton>("btn_no");
            shown.push_back({tip.Find<QLabel>("title_name")->text(), tip.Lines(),
                             tip.Find<QPushButton>("btn_ok")->text(), cancel->isHidden() ? QString() : cancel->text(),
                             dialog.parentWidget()});
            // The last answer holds for any further dialog.
            return answers.empty() ? int(widgets::kCodeOk) : answers[std::min(shown.size(), answers.size()) - 1];
        });
    }

    void TearDown() override
    {
        widgets::SDlgBase::SetModalHook(nullptr);
        ui::SetUpdateProgramFile(QString());
        online::SetProductServices(nullptr);
    }

    // A stand-in updater that writes its arguments, one a line, once it has all of them.
    void InstallUpdater()
    {
        QFile script(updater);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + QFile::encodeName(arguments) +
                     ".part'\nmv '" + QFile::encodeName(arguments) + ".part' '" + QFile::encodeName(arguments) + "'\n");
        script.close();
        ASSERT_TRUE(script.setPermissions(script.permissions() | QFile::ExeOwner));
    }

    QStringList UpdaterArguments()
    {
        if (!PumpUntil([this] { return QFile::exists(arguments); }))
            return {};
        QFile file(arguments);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                              : QStringList();
    }

    const QString base = QStringLiteral("https://app.example/");
    QTemporaryDir dir;
    FakeServices services;
    QString program, updater, arguments;
    std::vector<Shown> shown;
    std::vector<int> answers;
};

const QString kOffer = QStringLiteral("检测到新版本，是否关闭软件并更新？");

TEST_F(CheckUpdateTest, CurrentVersionIsReportedOnlyWhenAskedFor)
{
    for (const char* latest : {"366", "1000", ""}) {
        services.latest = QString::fromUtf8(latest);
        shown.clear();
        EXPECT_FALSE(ui::CheckUpdate(nullptr, base, false)) << latest;
        EXPECT_TRUE(shown.empty()) << latest;
        EXPECT_FALSE(ui::CheckUpdate(nullptr, base, true)) << latest;
        ASSERT_EQ(shown.size(), 1u) << latest;
        EXPECT_EQ(shown[0].title, QStringLiteral("提示"));
        EXPECT_EQ(shown[0].lines, QStringList{QStringLiteral("当前已是最新版！")});
        EXPECT_EQ(shown[0].ok, QStringLiteral("确认"));
        EXPECT_TRUE(shown[0].cancel.isEmpty());
    }
}

TEST_F(CheckUpdateTest, DeclinedOfferStartsNothing)
{
    InstallUpdater();
    for (int answer : {widgets::kCodeCancel, widgets::kCodeClosed}) {
        shown.clear();
        answers = {answer};
        EXPECT_FALSE(ui::CheckUpdate(nullptr, base, true));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].title, QStringLiteral("提示"));
        EXPECT_EQ(shown[0].lines, QStringList{kOffer});
        EXPECT_EQ(shown[0].ok, QStringLiteral("更新"));
        EXPECT_EQ(shown[0].cancel, QStringLiteral("取消"));
    }
    EXPECT_FALSE(QFile::exists(arguments));
}

TEST_F(CheckUpdateTest, ConfirmedOfferStartsTheUpdaterWithThePairs)
{
    InstallUpdater();
    ASSERT_TRUE(ui::CheckUpdate(nullptr, base, false));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(
        UpdaterArguments(),
        (QStringList{QStringLiteral("/appfile=\"%1\"").arg(program), QStringLiteral("/oversea=\"0\""),
                     QStringLiteral("/ppid=\"%1\"").arg(QCoreApplication::applicationPid()),
                     QStringLiteral("/urlbasemain=\"https://app.example/\""), QStringLiteral("/verinfo=\"form-1\"")}));
}

TEST_F(CheckUpdateTest, ForcedUpdateOffersNoCancelAndStartsEvenWhenDismissed)
{
    InstallUpdater();
    services.force = QStringLiteral("1");
    answers = {widgets::kCodeClosed};
    ASSERT_TRUE(ui::CheckUpdate(nullptr, base, false));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].ok, QStringLiteral("更新"));
    EXPECT_TRUE(shown[0].cancel.isEmpty());
    EXPECT_FALSE(UpdaterArguments().isEmpty());
}

TEST_F(CheckUpdateTest, OfferIsShownOverTheMainWindow)
{
    QWidget parent;
    QWidget mainWindow;
    mainWindow.setObjectName(QStringLiteral("XML_MAINWND"));
    answers = {widgets::kCodeCancel};
    EXPECT_FALSE(ui::CheckUpdate(&parent, base, false));
    mainWindow.show();
    EXPECT_FALSE(ui::CheckUpdate(&parent, base, false));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].owner, &parent);
    EXPECT_EQ(shown[1].owner, &mainWindow);
}

TEST_F(CheckUpdateTest, NonNumericForceUpdateLeavesTheChoice)
{
    services.force = QStringLiteral("abc");
    answers = {widgets::kCodeClosed};
    EXPECT_FALSE(ui::CheckUpdate(nullptr, base, false));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].cancel, QStringLiteral("取消"));
}

TEST_F(CheckUpdateTest, MissingUpdaterIsReportedWithItsCode)
{
    EXPECT_FALSE(ui::CheckUpdate(nullptr, base, false));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].title, QStringLiteral("提示"));
    EXPECT_EQ(shown[1].lines, QStringList{QStringLiteral("Error:无法启动更新器,2")});
    EXPECT_EQ(shown[1].ok, QStringLiteral("确认"));
    EXPECT_TRUE(shown[1].cancel.isEmpty());
}

TEST_F(CheckUpdateTest, QuoteInAValueStartsNothing)
{
    InstallUpdater();
    EXPECT_FALSE(ui::CheckUpdate(nullptr, QStringLiteral("https://app.example/\" /appfile=\"/tmp/x"), false));
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_FALSE(QFile::exists(arguments));
}

}  // namespace
