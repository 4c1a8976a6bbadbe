#pragma once
// Two compact controls in the conversion page's toolbar: "预设" (apply, save, rename and delete
// presets, see Preset.h) and "输出选项" (the dialog of the output choices).
#include <QObject>
#include <functional>

class QPushButton;
class QToolButton;
class QWidget;

namespace ui {

class CEngineBridge;

class CChoicesBar : public QObject {
    Q_OBJECT

public:
    // Puts the controls before the page's "btn_add_file"; `changed` runs after the settings changed.
    CChoicesBar(QWidget* page, CEngineBridge& bridge, std::function<void()> changed);

    // Asks for a text (a preset name); empty when cancelled. Tests replace it.
    using Asker = std::function<QString(const QString& title, const QString& label, const QString& initial)>;
    void SetAsker(Asker ask) { ask_ = std::move(ask); }

    void ApplyPreset(const QString& name);
    void SavePreset();
    void RenamePreset(const QString& name);
    void DeletePreset(const QString& name);
    void OpenChoices();

    QToolButton* PresetButton() const { return presets_; }
    QPushButton* ChoicesButton() const { return choices_; }

private:
    void FillMenu();
    void Tell(const QString& text);

    CEngineBridge& bridge_;
    std::function<void()> changed_;
    Asker ask_;
    QToolButton* presets_ = nullptr;
    QPushButton* choices_ = nullptr;
};

}  // namespace ui
