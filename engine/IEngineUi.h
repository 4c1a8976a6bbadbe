#pragma once
// What the engine asks of the user interface: dialogs, the folder opener and page refreshes.
// The window implements it; tests script it.
#include <QString>

namespace engine {

enum DialogResult : int {
    kDialogOk = 1,
    kDialogCancel = 2,
    kDialogClosed = 8,
};

class IEngineUi {
public:
    virtual ~IEngineUi() = default;
    // A modal tip dialog; returns a DialogResult.
    virtual int ShowTip(const QString& title, const QString& text, const QString& confirmText,
                        const QString& cancelText) = 0;
    // Shows the folder in the file manager.
    virtual void OpenFolder(const QString& folder) = 0;
    // Redraws the current page from the settings and the lists.
    virtual void RefreshPage() = 0;
};

}  // namespace engine
