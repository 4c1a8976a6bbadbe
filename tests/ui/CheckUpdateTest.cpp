// The update check against stand-in product services: which dialog is shown with which texts,
// and the updater started beside the program with the exact pairs, or the error when it cannot be;
// no offer without an https source and a key to check releases with; the last update's outcome
// shown once.
#include "CNullProductServices.h"
#include "CheckUpdate.h"
#include "EventLoop.h"
#include "ProductServices.h"
#include "CTextTranslator.h"
#include "SDlgTipChina.h"
#include "UpdateOutcome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    // Only ForceUpdate answers, with force; every other key is empty.
    QString ConfigValue(const QString& key) override
    {
        return key == QStringLiteral("ForceUpdate") ? force : QString();
    }
    // Handed to the updater as /verinfo.
    QString VersionForm() override { return QStringLiteral("form-1"); }

    // 367 is newer than the fixed 366, so every test starts with an offer unless it changes this.
    QString latest = QStringLiteral("367");
    QString force;
};

// What a tip dialog showed.
struct Shown {
    QString title;
    QStringList lines;
    QString ok;
    QString cancel;  // empty when the cancel button is hidden
    // The widget the dialog was shown over, to check which window owns the offer.
    QWidget* owner;
};

class CheckUpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A key built in (the test programs read it from here; the check only needs one).
        qputenv("NORVALE_TEST_UPDATE_KEYS", QByteArray(32, '\x01').toBase64());
        online::SetProductServices(&services);
        // The shared folder's name holds a space, so /appfile must carry a path with a space
        // inside its quotes.
        program = dir.path() + QStringLiteral("/nor vale/norvale");
        updater = dir.path() + QStringLiteral("/nor vale/TovUp");
        arguments = dir.path() + QStringLiteral("/arguments.txt");
        ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/nor vale")));
        // Tells the check where the program lies; the updater is sought in the same folder.
        ui::SetUpdateProgramFile(program);
        widgets::SDlgBase::SetModalHook([this](widgets::SDlgBase& dialog) {
            // Every modal dialog in these tests is a tip dialog, which the static_cast relies on.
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
        qunsetenv("NORVALE_TEST_UPDATE_KEYS");
        widgets::SDlgBase::SetModalHook(nullptr);
        ui::SetUpdateProgramFile(QString());
        online::SetProductServices(nullptr);
    }

    // A stand-in updater that writes its arguments, one a line, once it has all of them.
    void InstallUpdater()
    {
        QFile script(updater);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Writing to a .part file and renaming it only at the end means UpdaterArguments never
        // reads a half-written list.
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + QFile::encodeName(arguments) +
                     ".part'\nmv '" + QFile::encodeName(arguments) + ".part' '" + QFile::encodeName(arguments) + "'\n");
        script.close();
        // Without the owner's execute bit the check could not start the script.
        ASSERT_TRUE(script.setPermissions(script.permissions() | QFile::ExeOwner));
    }

    QStringList UpdaterArguments()
    {
        // Waits for the updater to have run; an empty list when it never wrote its file.
        if (!PumpUntil([this] { return QFile::exists(arguments); }))
            return {};
        QFile file(arguments);
        // SkipEmptyParts drops the empty piece after the final newline.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                              : QStringList();
    }

    const QString base = QStringLiteral("https://app.example/");
    QTemporaryDir dir;
    FakeServices services;
    QString program, updater, arguments;
    std::vector<Shown> shown;
    // The answers given to the dialogs in turn; empty means every dialog answers OK.
    std::vector<int> answers;
};

const QString kOffer = QStringLiteral("检测到新版本，是否关闭软件并更新？");

TEST_F(CheckUpdateTest, CurrentVersionIsReportedOnlyWhenAskedFor)
{
    // 366 equals the current version, 1000 sorts before it as text, and an empty version is no
    // offer: silent unless the check was asked for.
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
    // Cancel and closing the dialog both count as declining.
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
    // The argument file never appeared, so the updater never ran.
    EXPECT_FALSE(QFile::exists(arguments));
}

TEST_F(CheckUpdateTest, ConfirmedOfferStartsTheUpdaterWithThePairs)
{
    InstallUpdater();
    // The default answer is OK, so the offer is taken and the call returns true.
    ASSERT_TRUE(ui::CheckUpdate(nullptr, base, false));
    ASSERT_EQ(shown.size(), 1u);
    // The expected pairs run in alphabetical order of their keys, each value quoted, with the
    // process id of this test program.
    EXPECT_EQ(UpdaterArguments(),
              (QStringList{QStringLiteral("/appfile=\"%1\"").arg(program), QStringLiteral("/oversea=\"0\""),
                           QStringLiteral("/ppid=\"%1\"").arg(QCoreApplication::applicationPid()),
                           QStringLiteral("/urlbasemain=\"https://app.example/\""),
                           QStringLiteral("/verinfo=\"form-1\""), QStringLiteral("/version=\"367\"")}));
}

TEST_F(CheckUpdateTest, WithoutAnHttpsSourceAndAKeyNothingIsOfferedAndTheProgramKeepsRunning)
{
    InstallUpdater();
    // Even a forced update is not offered without a source.
    services.force = QStringLiteral("1");  // not even a forced update
    struct Case {
        const char* what;
        QString base;
        bool key;
    };
    // The case without a key comes last, because the key is only removed there and not put back
    // until TearDown.
    for (const Case& c : {Case{"no base address", QString(), true},
                          Case{"http base address", QStringLiteral("http://app.example/"), true},
                          Case{"no key built in", base, false}}) {
        shown.clear();
        if (!c.key)
            qunsetenv("NORVALE_TEST_UPDATE_KEYS");
        // Each case has a reason to give, which the asked-for check shows as the tip below.
        EXPECT_FALSE(ui::UpdateUnavailableReason(c.base).isEmpty()) << c.what;
        EXPECT_FALSE(ui::CheckUpdate(nullptr, c.base, false)) << c.what;
        EXPECT_TRUE(shown.empty()) << c.what;
        EXPECT_FALSE(ui::CheckUpdate(nullptr, c.base, true)) << c.what;
        ASSERT_EQ(shown.size(), 1u) << c.what;
        EXPECT_EQ(shown[0].lines, QStringList{QStringLiteral("无法检查更新：没有可用的更新来源。")});
    }
    EXPECT_FALSE(QFile::exists(arguments));
}

TEST_F(CheckUpdateTest, TheLastUpdatesOutcomeIsShownOnceInTheInterfaceLanguage)
{
    using Failure = online::UpdateOutcome::Failure;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(online::UpdateOutcomePath()).path()));
    // Nothing stored yet: nothing to show.
    ui::ShowLastUpdateOutcome(nullptr);
    EXPECT_TRUE(shown.empty()) << "no update, no tip";

    ASSERT_TRUE(online::WriteUpdateOutcome({Failure::None, QStringLiteral("367"), QString()}));
    ui::ShowLastUpdateOutcome(nullptr);
    // The second call finds nothing, because the first one used up the stored outcome.
    ui::ShowLastUpdateOutcome(nullptr);
    ASSERT_EQ(shown.size(), 1u) << "shown once";
    EXPECT_EQ(shown[0].title, QStringLiteral("提示"));
    EXPECT_EQ(shown[0].lines, QStringList{QStringLiteral("已更新到版本 367。")});

    ASSERT_TRUE(online::WriteUpdateOutcome({Failure::Startup, QStringLiteral("367"), QStringLiteral("ended early")}));
    ui::ShowLastUpdateOutcome(nullptr);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].lines,
              QStringList{QStringLiteral("更新未完成，当前版本保持不变：新版本无法启动，已恢复原版本。")});

    shell::CTextTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(":/i18n/norvale_en.qm")));
    // The translator is installed only around the two text calls, so the other tips stay in the
    // source language.
    QCoreApplication::installTranslator(&english);
    const QString updated = ui::UpdateOutcomeText({Failure::None, QStringLiteral("367"), QString()});
    const QString refused = ui::UpdateOutcomeText({Failure::Signature, QStringLiteral("367"), QString()});
    QCoreApplication::removeTranslator(&english);
    EXPECT_EQ(updated, QStringLiteral("Updated to version 367."));
    EXPECT_EQ(refused,
              QStringLiteral("The update was not installed; this version stays: the update's signature is "
                             "not valid."));
}

TEST_F(CheckUpdateTest, ForcedUpdateOffersNoCancelAndStartsEvenWhenDismissed)
{
    InstallUpdater();
    services.force = QStringLiteral("1");
    // Closing the dialog without choosing still starts the forced update.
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
    // The main window, found by its object name, is not shown yet, so the offer goes over the
    // given parent.
    EXPECT_FALSE(ui::CheckUpdate(&parent, base, false));
    // Once shown, the main window owns the offer instead of the parent.
    mainWindow.show();
    EXPECT_FALSE(ui::CheckUpdate(&parent, base, false));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].owner, &parent);
    EXPECT_EQ(shown[1].owner, &mainWindow);
}

TEST_F(CheckUpdateTest, NonNumericForceUpdateLeavesTheChoice)
{
    // A value that is not a number does not force the update: cancel stays offered and closing
    // declines.
    services.force = QStringLiteral("abc");
    answers = {widgets::kCodeClosed};
    EXPECT_FALSE(ui::CheckUpdate(nullptr, base, false));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].cancel, QStringLiteral("取消"));
}

TEST_F(CheckUpdateTest, MissingUpdaterIsReportedWithItsCode)
{
    // No updater was installed: the offer is accepted (default OK), and a second tip reports the
    // start failing, with its code.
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
    // A base address with a quote is no https address: nothing is offered at all.
    EXPECT_FALSE(ui::CheckUpdate(nullptr, QStringLiteral("https://app.example/\" /appfile=\"/tmp/x"), false));
    EXPECT_TRUE(shown.empty());
    // The announced version is handed over too: a quote in it refuses the command line.
    services.latest = QStringLiteral("367\" /appfile=\"/tmp/x");
    EXPECT_FALSE(ui::CheckUpdate(nullptr, base, false));
    // Only the offer is shown, with no error tip; the accepted offer still starts no updater.
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_FALSE(QFile::exists(arguments));
}

}  // namespace
