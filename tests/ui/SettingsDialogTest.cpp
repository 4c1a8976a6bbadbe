// The settings dialog: the worker choices and that the record changes only when confirmed.
#include "DialogTestSupport.h"
#include "SDlgCmnSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <gtest/gtest.h>

using namespace ui;

namespace {

// With 0 threads there is still one choice; otherwise there is one choice for each hardware
// thread.
TEST(SettingsDialogTest, WorkerChoicesGoUpToTheHardwareThreads)
{
    struct Case {
        int threads, choices;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{8, 8}, Case{16, 16}})
        EXPECT_EQ(SDlgCmnSet::WorkerChoices(c.threads), c.choices) << c.threads;
}

// What the dialog shows and stores on OK for a stored count, on a machine of so many threads.
TEST(SettingsDialogTest, ShowsTheStoredCountOrTheNearestChoice)
{
    struct Case {
        int hardwareThreads, stored, items, shown, confirmed;
    };
    // The shown index is the confirmed count minus one. A stored count is raised to 1 or lowered
    // to the thread count: 8 on four threads shows index 3 and stores 4.
    const Case cases[] = {
        {2, 1, 2, 0, 1},   // the default on two cores: half
        {2, 2, 2, 1, 2},   // both cores
        {1, 0, 1, 0, 1},   // one thread: half of it is 0, shown and stored as 1
        {4, 8, 4, 3, 4},   // a setting from a larger machine: the largest choice
        {8, -3, 8, 0, 1},  // a broken setting: the smallest
    };
    for (const Case& c : cases) {
        engine::CImgParam settings;
        settings.threadCount = c.stored;
        SDlgCmnSet dialog(settings);
        // The thread count is set before RunActing so that the combo box is filled for that
        // machine.
        dialog.SetHardwareThreads(c.hardwareThreads);
        int items = -1, shown = -2;
        // RunActing runs the dialog and calls the lambda while it is open. The lambda reads what
        // is shown, then presses OK.
        const int code = RunActing(dialog, [&](widgets::SDlgBase& d) {
            auto* workers = d.Find<QComboBox>("cbx_s_thread");
            items = workers->count();
            shown = workers->currentIndex();
            Click(d, "btn_ok");
        });
        EXPECT_EQ(code, 1);
        EXPECT_EQ(items, c.items) << c.hardwareThreads << " " << c.stored;
        EXPECT_EQ(shown, c.shown) << c.hardwareThreads << " " << c.stored;
        EXPECT_EQ(settings.threadCount, c.confirmed) << c.hardwareThreads << " " << c.stored;
    }
}

// Only OK and command 1 write the edits back, and both return 1. Cancel returns 2; the caption
// close and Esc return 8.
TEST(SettingsDialogTest, WritesOnlyWhenConfirmed)
{
    struct Case {
        const char* what;
        std::function<void(widgets::SDlgBase&)> end;
        int code;
        bool writes;
    };
    const std::vector<Case> cases = {
        {"ok", [](widgets::SDlgBase& d) { Click(d, "btn_ok"); }, 1, true},
        {"command 1", [](widgets::SDlgBase& d) { d.OnCommand(1); }, 1, true},
        {"cancel", [](widgets::SDlgBase& d) { Click(d, "btn_no"); }, 2, false},
        {"close", [](widgets::SDlgBase& d) { Click(d, "btn_close"); }, 8, false},
        {"Esc", [](widgets::SDlgBase& d) { PressEscape(d); }, 8, false},
    };
    for (const Case& c : cases) {
        engine::CImgParam settings;
        settings.threadCount = 2;
        settings.createSubFolder = true;
        SDlgCmnSet dialog(settings);
        dialog.SetHardwareThreads(4);
        int items = 0, selected = -1;
        bool checked = false;
        const int code = RunActing(dialog, [&](widgets::SDlgBase& d) {
            auto* workers = d.Find<QComboBox>("cbx_s_thread");
            auto* folder = d.Find<QCheckBox>("check_create_dir");
            items = workers->count();
            selected = workers->currentIndex();
            checked = folder->isChecked();
            // Index 3 means four workers. The box is unticked so that both edits are visible when
            // they are written.
            workers->setCurrentIndex(3);
            folder->setChecked(false);
            c.end(d);
        });
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(items, 4) << c.what;
        EXPECT_EQ(selected, 1) << c.what;
        EXPECT_TRUE(checked) << c.what;
        EXPECT_EQ(settings.threadCount, c.writes ? 4 : 2) << c.what;
        EXPECT_EQ(settings.createSubFolder, !c.writes) << c.what;
    }
}

}  // namespace

namespace {

// NoLocation is shown at index 1 of the three choices, and index 2 stores ColourProfileOnly, but
// only after OK.
TEST(SettingsDialogTest, MetadataChoiceShowsTheSettingAndIsStoredOnConfirm)
{
    for (const bool confirm : {true, false}) {
        engine::CImgParam settings;
        settings.metadata = engine::MetadataChoice::NoLocation;
        SDlgCmnSet dialog(settings);
        dialog.SetHardwareThreads(4);
        int shown = -1, items = 0;
        RunActing(dialog, [&](widgets::SDlgBase& d) {
            auto* metadata = d.Find<QComboBox>("cbx_s_metadata");
            shown = metadata->currentIndex();
            items = metadata->count();
            metadata->setCurrentIndex(2);
            Click(d, confirm ? "btn_ok" : "btn_no");
        });
        EXPECT_EQ(items, 3);
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(settings.metadata,
                  confirm ? engine::MetadataChoice::ColourProfileOnly : engine::MetadataChoice::NoLocation);
    }
}

}  // namespace
