#pragma once
// The window's one link to the engine. It is the engine's notification window (worker results,
// imports, batch ends arrive here as messages) and its user interface (dialogs, pickers, page
// changes). It alone in the window knows message numbers and their parameters; widgets get Qt
// signals carrying values and call the engine's operations.
#include "CBLLMain.h"
#include "MsgWindow.h"
#include "WindowMessages.h"

#include <QObject>
#include <QWidget>
#include <QPointer>
#include <functional>

class QWidget;

namespace ui {

class CEngineBridge : public QObject, public shell::CMsgWindow, public engine::IEngineUi {
    Q_OBJECT

public:
    explicit CEngineBridge(QObject* parent = nullptr);
    ~CEngineBridge() override;

    // The engine answers through this bridge; it is not owned.
    void SetEngine(engine::CBLLMain* engine) { engine_ = engine; }
    engine::CBLLMain& Engine() const { return *engine_; }
    // Dialogs run modally over this window.
    void SetDialogOwner(QWidget* owner) { owner_ = owner; }
    QWidget* DialogOwner() const { return owner_; }

    // What the error dialog's "联系客服" does (the bottom bar's customer service); unset, the
    // dialog shows no such button.
    void SetCustomerService(std::function<void()> open) { customerService_ = std::move(open); }

    // Queue a report behind everything already posted to the window, the engine's messages
    // included: a command of the caption menu (commandRequested), the start-up steps
    // (startupFinished, startupStepsDone), and a close request (closeRequested, as the engine's
    // own close arrives).
    void PostCommand(int id);
    void PostStartupFinished();
    void PostStartupStepsDone();
    void PostClose();
    // Hands the advertisement bridge's packet to the window at once (a WM_COPYDATA); 1 when it
    // carried a script, which adScriptArrived brings.
    intptr_t SendCopyData(const shell::CopyDataStruct& data);

    // CMsgWindow
    intptr_t HandleMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override;

    // IEngineUi
    int ShowTip(const QString& title, const QString& text, const QString& confirmText,
                const QString& cancelText) override;
    void OpenFolder(const QString& folder) override;
    void RefreshPage() override { emit pageRefreshRequested(); }
    QStringList PickFiles(const QString& initialDir, const engine::FileFilters& filters) override;
    QStringList PickFolders(const QString& initialDir) override;
    void RunAnalysisDialog(engine::IAnalyInterface& analysis) override;
    int ShowErrorFileDialog(engine::CAdtrError& errors) override;
    int RunSuccessDialog() override;
    void ShowPage(int page) override { emit pageRequested(page); }
    void SetConverting(bool converting) override { emit convertingChanged(converting); }
    void ReportConverted(const engine::CImgTaskResult& result) override { emit fileConverted(result); }
    void DestroyMainWindow() override { emit destroyRequested(); }

    // "JPG (*.jpg *.jpeg);;PNG (...)" from the engine's filter list.
    static QString FilterText(const engine::FileFilters& filters);

signals:
    void busyRequested();
    void busyReleased();
    void closeRequested();
    void destroyRequested();
    void pageRequested(int page);
    void pageRefreshRequested();
    void convertingChanged(bool converting);
    void fileConverted(const engine::CImgTaskResult& result);
    void commandRequested(int id);
    void startupFinished();
    void startupStepsDone();
    void adScriptArrived(const QString& script);

private:
    engine::CBLLMain* engine_ = nullptr;
    QPointer<QWidget> owner_;
    std::function<void()> customerService_;
};

}  // namespace ui
