#pragma once
// "输出选项": what happens to existing outputs, the name pattern with a preview of the first
// names, file dates, a target size and a watermark. Writes the settings only when confirmed.
#include "CImgParam.h"
#include "SDlgBase.h"

#include <QList>
#include <QStringList>

namespace ui {

class SDlgOutputChoices : public widgets::SDlgBase {
    Q_OBJECT

public:
    // A listed file as the preview needs it.
    struct ListedFile {
        QString path;
        int width = 0;
        int height = 0;
    };

    SDlgOutputChoices(engine::CImgParam& settings, QList<ListedFile> files, QWidget* owner = nullptr);

    // The output names `pattern` gives the first files under `param` (the date stands for the
    // day of the preview: the real one is read when converting), or the reason it cannot.
    static QStringList PreviewNames(const QString& pattern, const engine::CImgParam& param,
                                    const QList<ListedFile>& files, QString& error);

    void OnCommand(int id) override;

protected:
    void OnInitDialog() override;

private:
    void Confirm();
    void UpdatePreview();

    engine::CImgParam& settings_;
    QList<ListedFile> files_;
};

}  // namespace ui
