#pragma once
// Page 1's behaviour: the file list, the conversion settings and the batch progress; the event
// handlers of its controls, the row actions, and the drop target of its list.
#include "CImgConvertUI.h"
#include "CRowActionBar.h"

#include <QStringList>
#include <functional>

namespace widgets {
class CFileDropTarget;
}

namespace ui {

class CImgConvertMsg : public CImgConvertUI {
public:
    // Loads the page and starts the imaging module (once per process).
    CImgConvertMsg(widgets::SCtrlPart* part, CEngineBridge& bridge);
    ~CImgConvertMsg() override;

    void OnInit() override;
    void OnProgressTick() override;

    // The dropped paths: imported unless a conversion runs (the busy tip says so).
    void OnDrop(const QStringList& paths);
    // One row's action button.
    void OnRowAction(int row, CRowActionBar::Button button);

    // The output-folder picker: the chosen folder, or empty when cancelled. Tests replace it.
    using FolderPicker = std::function<QString(const QString& startIn)>;
    void SetFolderPicker(FolderPicker picker) { pickFolder_ = std::move(picker); }
    // Shows a file selected in its folder. Tests replace it.
    using FileShower = std::function<void(const QString& path)>;
    void SetFileShower(FileShower show) { showFile_ = std::move(show); }

private:
    void Connect();
    void OnFormatChosen(int index);
    void OnOutputFolderChosen(int index);
    void Step(int& value, int delta);

    FolderPicker pickFolder_;
    FileShower showFile_;
    widgets::CFileDropTarget* drop_ = nullptr;
};

}  // namespace ui
