/*
 * Edits the output settings of a CImgParam. The constructor wires the buttons and the pattern
 * field, OnInitDialog copies the settings into the fields, and Confirm writes the fields back once
 * the pattern checks out. The pattern is checked by the static PreviewNames, which both the live
 * preview and Confirm call, so the OK button and the confirmation agree on which patterns pass.
 */
#include "SDlgOutputChoices.h"

#include "NamePattern.h"
#include "OutputPaths.h"
#include "ResizeTarget.h"
#include "Text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

namespace ui {

namespace {
// Only this many files are named in the preview.
constexpr int kPreviewCount = 3;
}

SDlgOutputChoices::SDlgOutputChoices(engine::CImgParam& settings, QList<ListedFile> files, QWidget* owner)
    : SDlgBase(QStringLiteral("LAYOUT:XML_OUTPUTCHOICES"), owner)
    , settings_(settings)
    , files_(std::move(files))
{
    setObjectName(QStringLiteral("dlg_outputchoices"));
    SetTitle(shell::Text::tr("输出选项"));
    setMinimumSize(520, 470);
    if (auto* ok = Find<QPushButton>("btn_ok"))
        connect(ok, &QPushButton::clicked, this, &SDlgOutputChoices::Confirm);
    if (auto* no = Find<QPushButton>("btn_no"))
        connect(no, &QPushButton::clicked, this, [this] { EndDialog(widgets::kCodeCancel); });
    if (auto* pattern = Find<QLineEdit>("edit_pattern"))
        connect(pattern, &QLineEdit::textChanged, this, &SDlgOutputChoices::UpdatePreview);
    if (auto* browse = Find<QPushButton>("btn_wm_browse")) {
        connect(browse, &QPushButton::clicked, this, [this] {
            const QString file = QFileDialog::getOpenFileName(this, shell::Text::tr("选择水印图片"), QString(),
                                                              QStringLiteral("*.png *.jpg *.jpeg *.webp *.bmp *.gif"));
            if (!file.isEmpty())
                Find<QLineEdit>("edit_wm_image")->setText(file);
        });
    }
}

QStringList SDlgOutputChoices::PreviewNames(const QString& pattern, const engine::CImgParam& param,
                                            const QList<ListedFile>& files, QString& error)
{
    // The error is cleared first, so a caller's old message never survives a valid pattern.
    error.clear();
    QStringList names;
    const QString extension = engine::OutputExtension(param.format);
    const QDateTime today = QDateTime::currentDateTime();
    for (int i = 0; i < files.size() && i < kPreviewCount; ++i) {
        const ListedFile& file = files[i];
        const QString title = engine::TitleOf(file.path);
        // An empty pattern keeps each file's title, joined to the format's extension with a dot,
        // and skips the checks below.
        if (pattern.isEmpty()) {
            names.append(title + u'.' + extension);
            continue;
        }
        // Negative listed sizes count as 0, and when ResizeTarget gives no size the listed one is
        // used, so the width and height fields show the size after resizing wherever the settings
        // change it.
        const engine::PixelSize listed{uint32_t(std::max(file.width, 0)), uint32_t(std::max(file.height, 0))};
        const engine::PixelSize size = engine::ResizeTarget(param, listed).value_or(listed);
        // The number field starts at 1: the third previewed file gets 3.
        const engine::NameFields fields{title, i + 1, today, int(size.width), int(size.height), extension};
        const QString name = engine::ExpandNamePattern(pattern, fields, error);
        if (error.isEmpty())
            error = engine::UnsafeNameReason(name, extension);
        // The first failing file ends the preview with an empty list, so no partial names are
        // shown next to an error.
        if (!error.isEmpty())
            return {};
        names.append(name + u'.' + extension);
    }
    return names;
}

void SDlgOutputChoices::UpdatePreview()
{
    auto* preview = Find<QLabel>("txt_pattern_preview");
    auto* pattern = Find<QLineEdit>("edit_pattern");
    if (!preview || !pattern)
        return;
    QString error;
    const QStringList names = PreviewNames(pattern->text(), settings_, files_, error);
    // Three states: an error wins, an empty list without an error means no files are listed, and
    // otherwise the names appear one per line.
    if (!error.isEmpty())
        preview->setText(shell::Text::tr("不可用：%1").arg(error));
    else if (names.isEmpty())
        preview->setText(shell::Text::tr("（列表中还没有文件）"));
    else
        preview->setText(names.join(QStringLiteral("\n")));
    // OK is enabled exactly when the pattern passes, which includes the case where no files are
    // listed.
    if (auto* ok = Find<QPushButton>("btn_ok"))
        ok->setEnabled(error.isEmpty());
}

void SDlgOutputChoices::OnInitDialog()
{
    const engine::CImgParam& s = settings_;
    if (auto* existing = Find<QComboBox>("cbx_existing"))
        existing->setCurrentIndex(int(s.existing));
    if (auto* pattern = Find<QLineEdit>("edit_pattern")) {
        // Muted so that setting the text does not run the preview before the other fields are
        // filled; the preview runs once at the end.
        const QSignalBlocker muted(pattern);
        pattern->setText(s.namePattern);
    }
    if (auto* dates = Find<QCheckBox>("check_keep_dates"))
        dates->setChecked(s.keepDates);
    if (auto* size = Find<QSpinBox>("spin_max_size"))
        size->setValue(int(std::min<qint64>(s.maxBytes / 1000, size->maximum())));
    if (auto* text = Find<QLineEdit>("edit_wm_text"))
        text->setText(s.watermark.text);
    if (auto* image = Find<QLineEdit>("edit_wm_image"))
        image->setText(s.watermark.imagePath);
    if (auto* position = Find<QComboBox>("cbx_wm_pos"))
        position->setCurrentIndex(s.watermark.position);
    if (auto* size = Find<QSpinBox>("spin_wm_size"))
        size->setValue(s.watermark.sizePct);
    if (auto* opacity = Find<QSpinBox>("spin_wm_opacity"))
        opacity->setValue(s.watermark.opacityPct);
    if (auto* margin = Find<QSpinBox>("spin_wm_margin"))
        margin->setValue(s.watermark.marginPct);
    UpdatePreview();
}

void SDlgOutputChoices::OnCommand(int id)
{
    if (id == widgets::kCodeOk)
        Confirm();
    else
        SDlgBase::OnCommand(id);
}

void SDlgOutputChoices::Confirm()
{
    QString error;
    const auto* pattern = Find<QLineEdit>("edit_pattern");
    // Checked again because OnCommand with kCodeOk also reaches this point, not only the button
    // that the preview disables.
    PreviewNames(pattern ? pattern->text() : QString(), settings_, files_, error);
    if (!error.isEmpty())
        return;  // the preview says why; the button is off
    EndDialog(widgets::kCodeOk);
    engine::CImgParam& s = settings_;
    if (auto* existing = Find<QComboBox>("cbx_existing"))
        s.existing = engine::ExistingOutput(std::clamp(existing->currentIndex(), 0, 2));
    if (pattern)
        s.namePattern = pattern->text();
    if (auto* dates = Find<QCheckBox>("check_keep_dates"))
        s.keepDates = dates->isChecked();
    if (auto* size = Find<QSpinBox>("spin_max_size"))
        s.maxBytes = qint64(size->value()) * 1000;
    const auto* text = Find<QLineEdit>("edit_wm_text");
    const auto* image = Find<QLineEdit>("edit_wm_image");
    // One mark: the text when both are filled in.
    s.watermark.text = text ? text->text() : QString();
    // An image path is kept, trimmed, only when the text is empty; a text made only of spaces
    // still counts as filled.
    s.watermark.imagePath = image && s.watermark.text.isEmpty() ? image->text().trimmed() : QString();
    if (auto* position = Find<QComboBox>("cbx_wm_pos"))
        s.watermark.position = std::clamp(position->currentIndex(), 0, 8);
    if (auto* size = Find<QSpinBox>("spin_wm_size"))
        s.watermark.sizePct = size->value();
    if (auto* opacity = Find<QSpinBox>("spin_wm_opacity"))
        s.watermark.opacityPct = opacity->value();
    if (auto* margin = Find<QSpinBox>("spin_wm_margin"))
        s.watermark.marginPct = margin->value();
}

}  // namespace ui
