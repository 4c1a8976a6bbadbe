#pragma once
// What the engine asks of the user interface: dialogs, pickers, the folder opener and page
// changes. Every operation must be answered, so each front end (the window, the command line,
// test scripts) states what it does for each. Everything runs on the UI thread.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace engine {

class CAdtrError;
class IAnalyInterface;
struct CImgTaskResult;

enum DialogResult : int {
    kDialogOk = 1,
    kDialogCancel = 2,
    kDialogClosed = 8,
};

// (label, patterns) of a file-type filter, e.g. ("JPG", "*.jpg;*.jpeg").
using FileFilters = QList<QPair<QString, QString>>;

class IEngineUi {
public:
    virtual ~IEngineUi() = default;

    // A modal tip dialog; an empty cancel text means a single button. Returns a DialogResult.
    virtual int ShowTip(const QString& title, const QString& text, const QString& confirmText,
                        const QString& cancelText) = 0;
    // Shows the folder in the file manager.
    virtual void OpenFolder(const QString& folder) = 0;
    // Redraws the current page from the settings and the lists.
    virtual void RefreshPage() = 0;

    // Existing files / folders chosen by the user (empty when cancelled).
    virtual QStringList PickFiles(const QString& initialDir, const FileFilters& filters) = 0;
    virtual QStringList PickFolders(const QString& initialDir) = 0;
    // The modal analysis progress dialog: starts the run, shows its progress, offers to cancel
    // it, and returns once the run has ended.
    virtual void RunAnalysisDialog(IAnalyInterface& analysis) = 0;
    // The modal error-file dialog; it clears the list when it ends. Returns a DialogResult.
    virtual int ShowErrorFileDialog(CAdtrError& errors) = 0;
    // The modal success dialog; 1 asks to open the output folder.
    virtual int RunSuccessDialog() = 0;
    // 0 home page, 1 conversion page.
    virtual void ShowPage(int page) = 0;
    // The conversion page's converting (true) or idle (false) state.
    virtual void SetConverting(bool converting) = 0;
    // A file was converted successfully (usage reporting).
    virtual void ReportConverted(const CImgTaskResult& result) = 0;
    // Closes the main window for good.
    virtual void DestroyMainWindow() = 0;
};

}  // namespace engine
