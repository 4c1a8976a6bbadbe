/*
 * Every member is public, so a test sets the answers before driving the window and reads the
 * record afterwards. The pick methods return the prepared lists and remember the initial folder
 * and filters. The dialog methods count calls, copy each error list and heading, and return preset
 * answers. RunAnalysisDialog starts the analysis and keeps checking through PumpUntil until the
 * finish callback fires, pressing Cancel once when enough files are finished.
 */
#pragma once
// The scripted user interface for driving CBLLMain as the main window would.
#include "CAdtrError.h"
#include "CIBLLAnalyBridge.h"
#include "ScriptedUi.h"
#include "TestWindow.h"

#include <atomic>

class EngineUi : public ScriptedUi {
public:
    QStringList filesToPick;
    QStringList foldersToPick;
    QString pickedFrom;
    engine::FileFilters filters;
    int cancelAnalysisAfter = -1;    // finished files after which the dialog's close button is pressed
    std::function<void()> onCancel;  // runs right after the cancel (e.g. to open a gate)
    int analysisDialogs = 0;
    std::vector<std::vector<engine::ErrorEntry>> errorDialogs;
    std::vector<QString> errorHeadings;
    int successDialogs = 0;
    int successAnswer = engine::kDialogCancel;
    std::vector<bool> convertingStates;
    int destroyed = 0;
    int reported = 0;

    QStringList PickFiles(const QString& initialDir, const engine::FileFilters& f) override
    {
        pickedFrom = initialDir;
        filters = f;
        return filesToPick;
    }
    QStringList PickFolders(const QString& initialDir) override
    {
        pickedFrom = initialDir;
        return foldersToPick;
    }
    void RunAnalysisDialog(engine::IAnalyInterface& analysis) override
    {
        ++analysisDialogs;
        // Atomic so the finish callback can set it from whichever thread runs it while the check
        // below reads it.
        std::atomic<bool> done{false};
        analysis.Start([&done] { done = true; });
        bool cancelled = false;
        PumpUntil([&] {
            QString current;
            // GetCurrent's return is compared with cancelAnalysisAfter. A value of -1 turns the
            // cancel off, and the cancelled flag limits it to one press, after which onCancel
            // runs.
            if (!cancelled && cancelAnalysisAfter >= 0 && analysis.GetCurrent(current) >= cancelAnalysisAfter) {
                analysis.Cancel();
                cancelled = true;
                if (onCancel)
                    onCancel();
            }
            return done.load();
        });
    }
    int ShowErrorFileDialog(engine::CAdtrError& errors) override
    {
        std::vector<engine::ErrorEntry> entries;
        // Copies the entries before Clear empties them, so a test can inspect every dialog later.
        for (int i = 0; i < errors.Count(); ++i)
            entries.push_back(errors.Entry(i));
        errorDialogs.push_back(entries);
        errorHeadings.push_back(errors.HeadingText());
        errors.Clear();  // as the dialog does when it ends
        return engine::kDialogOk;
    }
    int RunSuccessDialog() override
    {
        ++successDialogs;
        return successAnswer;
    }
    void SetConverting(bool converting) override { convertingStates.push_back(converting); }
    void ReportConverted(const engine::CImgTaskResult&) override { ++reported; }
    void DestroyMainWindow() override { ++destroyed; }
};
