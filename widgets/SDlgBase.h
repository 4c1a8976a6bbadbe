#pragma once
// The base of the program's modal dialogs: a frameless dialog whose body is built from a named
// layout, with a caption holding the title ("title_name") and the close button ("btn_close").
// It runs modally over an owner and returns the code it was ended with: 1 OK, 2 cancel, 8 closed
// by the caption's button or Esc.
#include <QDialog>
#include <functional>

class QLabel;

namespace widgets {

enum DialogCode : int {
    kCodeOk = 1,
    kCodeCancel = 2,
    kCodeClosed = 8,
};

class SDlgBase : public QDialog {
    Q_OBJECT

public:
    // `layoutName` names the layout of the dialog's body.
    explicit SDlgBase(const QString& layoutName, QWidget* owner = nullptr);

    // Runs modally over `owner` (null: over nothing, centred on the screen); returns the end code.
    int RunModal(QWidget* owner);
    int RunModal() { return RunModal(parentWidget()); }
    void EndDialog(int code) { done(code); }
    // Commands 1, 2 and 8 end the dialog with that code; other ids are ignored.
    virtual void OnCommand(int id);

    void SetTitle(const QString& title);
    QWidget* Body() const { return body_; }

    template <typename T> T* Find(const char* name) const { return findChild<T*>(QLatin1String(name)); }

    // Tests answer modal dialogs through this seam: while set, RunModal prepares the dialog and
    // returns what the hook returns instead of running a modal loop.
    using ModalHook = std::function<int(SDlgBase& dialog)>;
    static void SetModalHook(ModalHook hook);

public slots:
    void reject() override { done(kCodeClosed); }

protected:
    // Called once, before the dialog is first shown.
    virtual void OnInitDialog() { }
    // Puts a caption of the body's layout in place of the standard one, which goes away. Its
    // "title_name" shows the title, its "btn_close" ends the dialog with 8, and it moves the dialog.
    void UseOwnCaption(QWidget* caption);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Where no compositor draws a shadow, a 1-px border keeps a white dialog apart from a white
    // window behind it; it lies in the layout's 1-px margin.
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* body_ = nullptr;
    QWidget* caption_ = nullptr;
    QLabel* title_ = nullptr;
    QPoint dragOffset_;
    bool initialised_ = false;
    bool framed_ = false;  // no compositor when the dialog was made
};

}  // namespace widgets
