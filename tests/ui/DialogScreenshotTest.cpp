// Pictures of every dialog, the tooltip and the busy overlay in Chinese and in English, written
// to <build>/screenshots for review. Each picture must show something, each dialog must have its
// texts, and in English none of them may still be Chinese.
#include "CAdtrError.h"
#include "CIBLLAnalyBridge.h"
#include "CTextTranslator.h"
#include "DialogTestSupport.h"
#include "SDlgAnalyProgress.h"
#include "SDlgCmnSet.h"
#include "SDlgErrorFile.h"
#include "SDlgMoDal.h"
#include "SDlgSuccess.h"
#include "SDlgTipChina.h"
#include "STooltip.h"
#include "Text.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <algorithm>

using namespace ui;
using shell::Text;

namespace {

// An analysis standing at file 8 of 20 until it is cancelled.
class StillAnalysis : public engine::IAnalyInterface {
public:
    // GetCount and GetCurrent always give the same pair (8 of 20) and GetSubProgress gives 0, so
    // the progress dialog's picture is the same on every run.
    int GetCount() override { return 20; }
    int GetCurrent(QString& path) override
    {
        path = QStringLiteral("/home/user/Pictures/IMG_0008.heic");
        return 8;
    }
    int GetSubProgress() override { return 0; }
    // Start only stores the callback and never calls it, so the analysis never ends by itself; the
    // dialog stays up until Cancel runs the stored callback.
    void Start(std::function<void()> onDone) override { onDone_ = std::move(onDone); }
    void Cancel() override
    {
        // The check lets Cancel be called before Start without calling an empty std::function; the
        // callback is not cleared, so a second Cancel calls it again.
        if (onDone_)
            onDone_();
    }

private:
    std::function<void()> onDone_;
};

// The texts a person sees in `widget`: labels, buttons, edit boxes and list rows.
QStringList VisibleTexts(QWidget& widget)
{
    QStringList texts;
    // Empty or whitespace-only texts are skipped, so a blank label or an icon-only button cannot
    // satisfy the "shows no text" check in Save.
    const auto add = [&](const QString& text) {
        if (!text.trimmed().isEmpty())
            texts << text;
    };
    // findChildren searches recursively, so nested widgets count too. isVisibleTo is judged
    // against `widget`, not the screen, so a child hidden inside the dialog (such as a hidden
    // btn_service) is left out even while the dialog is visible.
    for (QWidget* child : widget.findChildren<QWidget*>()) {
        if (!child->isVisibleTo(&widget))
            continue;
        // Each child is matched by the first type that fits, in this order. For item views only
        // column 0 of each row is read, in the display role.
        if (auto* label = qobject_cast<QLabel*>(child))
            add(label->text());
        else if (auto* button = qobject_cast<QAbstractButton*>(child))
            add(button->text());
        else if (auto* edit = qobject_cast<QLineEdit*>(child))
            add(edit->text());
        else if (auto* view = qobject_cast<QAbstractItemView*>(child); view && view->model())
            for (int row = 0; row < view->model()->rowCount(); ++row)
                add(view->model()->index(row, 0).data().toString());
    }
    return texts;
}

bool HoldsChinese(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        // Counts a UTF-16 unit in 0x3000–0x9fff (CJK punctuation, kana and the unified ideographs)
        // or in 0xff00–0xffef (fullwidth forms). This means a lone fullwidth comma "，" left in an
        // English text also fails.
        return (c.unicode() >= 0x3000 && c.unicode() <= 0x9fff) || (c.unicode() >= 0xff00 && c.unicode() <= 0xffef);
    });
}

// False for a picture of one colour only: a dialog that drew nothing.
bool ShowsSomething(const QImage& image)
{
    // Every pixel is compared with the top-left one, and the scan stops at the first difference.
    // An image of zero size returns false.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0))
                return true;
    return false;
}

// The parameter is the language code, "zh" or "en", as set in INSTANTIATE_TEST_SUITE_P. It names
// the pictures and decides whether a translator is installed.
class DialogScreenshotTest : public ::testing::TestWithParam<const char*> {
protected:
    // Resolved from the test binary's own folder, one level up. Pictures from both languages go to
    // the same folder.
    QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    // Stays null in the "zh" run; TearDown tests it before removing a translator.
    std::unique_ptr<shell::CTextTranslator> english;
    // gtest already has the parameter when the fixture is built, so GetParam may be used in a
    // member initializer.
    QString language = QString::fromLatin1(GetParam());

    void SetUp() override
    {
        // mkpath creates missing parent folders and succeeds if the folder already exists.
        QDir().mkpath(folder);
        // If the resource cannot be opened, the test goes on unstyled and the pictures lack the
        // application's look. Nothing fails.
        QFile style(QStringLiteral(":/style/norvale.qss"));
        if (style.open(QIODevice::ReadOnly))
            qApp->setStyleSheet(QString::fromUtf8(style.readAll()));
        if (language == QLatin1String("en")) {
            english = std::make_unique<shell::CTextTranslator>();
            // A fatal failure here ends SetUp and gtest skips the test body. The translator must
            // be installed before the body calls Text::tr, or the "en" pictures would show
            // Chinese.
            ASSERT_TRUE(english->load(QStringLiteral(":/i18n/norvale_en.qm")));
            QCoreApplication::installTranslator(english.get());
        }
    }

    void TearDown() override
    {
        // Removed before the unique_ptr deletes it, so the application never keeps a pointer to a
        // destroyed translator or English texts for later tests.
        if (english)
            QCoreApplication::removeTranslator(english.get());
        // The style sheet is application-wide; clearing it keeps it from reaching other tests in
        // the same process.
        qApp->setStyleSheet(QString());
    }

    void Save(QWidget& widget, const char* name, bool withTexts = true)
    {
        // For example, name "tip" in the "en" run gives "<folder>/tip_en.png".
        const QString path = QStringLiteral("%1/%2_%3.png").arg(folder, QLatin1String(name), language);
        const QPixmap picture = widget.grab();
        // EXPECT rather than ASSERT, so a picture that fails to save is still checked for being
        // blank and for its texts.
        EXPECT_TRUE(picture.save(path)) << path.toStdString();
        EXPECT_TRUE(ShowsSomething(picture.toImage())) << name << " is blank";
        if (!withTexts)
            return;
        const QStringList texts = VisibleTexts(widget);
        EXPECT_FALSE(texts.isEmpty()) << name << " shows no text";
        // In the "zh" run only the presence of text is checked.
        if (language != QLatin1String("en"))
            return;
        for (const QString& text : texts) {
            EXPECT_FALSE(HoldsChinese(text)) << name << " is not translated: " << text.toStdString();
        }
    }

    // Shows the dialog, takes its picture and ends it with `end`.
    int Shoot(widgets::SDlgBase& dialog, const char* name, const char* end = "btn_close")
    {
        // Save and Click run inside the dialog's own modal loop through RunActing. The result is
        // the dialog's end code, and the dialog is ended by clicking `end`, btn_close by default.
        return RunActing(dialog, [&](widgets::SDlgBase& d) {
            Save(d, name);
            Click(d, end);
        });
    }
};

TEST_P(DialogScreenshotTest, EveryDialog)
{
    {
        // Six-argument form: title, message, two empty strings, then the captions of the two
        // buttons.
        SDlgTipChina tip(Text::tr("提示"), Text::tr("是否从列表中移除该文件？"), QString(), QString(), Text::tr("确定"),
                         Text::tr("取消"));
        Shoot(tip, "tip");
    }
    {
        SDlgTipChina busy(Text::tr("提示"), Text::tr("确定"), QString());
        // Split on '\n' after translation, so each line the translation holds becomes one AddLine
        // call. The Chinese text gives two lines.
        for (const QString& line : Text::tr("正在执行转换操作中！\n请在转换完成后再执行此操作。").split(u'\n'))
            busy.AddLine(line);
        Shoot(busy, "tip_busy");
    }
    {
        // Declared before the dialog, so it is destroyed after it and outlives the reference the
        // dialog is given.
        StillAnalysis analysis;
        SDlgAnalyProgress progress(analysis);
        // Closing the progress dialog must end it with code 1.
        EXPECT_EQ(Shoot(progress, "analysis"), 1);
    }
    {
        engine::CImgParam settings;
        // Two of eight hardware threads, so the settings picture shows a value below the maximum.
        settings.threadCount = 2;
        SDlgCmnSet set(settings);
        set.SetHardwareThreads(8);
        Shoot(set, "settings");
    }
    {
        SDlgSuccess success;
        Shoot(success, "success");
    }
    {
        engine::CAdtrError errors;
        // Codes 0, 1 and 2 are listed under the headings "不兼容该文件格式", "已存在文件" and "解析失败"
        // respectively, as ErrorFileDialogTest checks. Only the broken file carries a reason under
        // its path.
        errors.Add(0, QStringLiteral("/home/user/Pictures/notes.txt"));
        errors.Add(0, QStringLiteral("/home/user/Pictures/letter.doc"));
        errors.Add(1, QStringLiteral("/home/user/Pictures/IMG_0001.jpg"));
        errors.Add(2, QStringLiteral("/home/user/Pictures/broken.png"),
                   Text::tr("文件已损坏，或不是其扩展名所示的 %1 格式").arg(QStringLiteral("PNG")));
        SDlgErrorFile importErrors(errors);
        // An empty action is enough to show btn_service, which is hidden without one, so the
        // import picture includes that button.
        importErrors.SetServiceAction([] {});
        Shoot(importErrors, "errors_import");
    }
    {
        engine::CAdtrError errors;
        // Conversion mode with 3 successes and 2 failures gives the heading line
        // "成功导出文件3个，失败文件2个，失败原因如下".
        errors.SetMode(engine::CAdtrError::kConversionMode);
        errors.SetSuccessCount(3);
        errors.Add(5, QStringLiteral("/home/user/Pictures/a.heic"), Text::tr("内存或磁盘空间不足"));
        errors.Add(5, QStringLiteral("/home/user/Pictures/b.tif"),
                   Text::tr("无法写入 %1 文件").arg(QStringLiteral("TIFF")));
        SDlgErrorFile convertErrors(errors);
        Shoot(convertErrors, "errors_conversion");
    }
    {
        QWidget window;
        window.resize(640, 420);
        // A plain white window, so the overlay drawn over it differs from the background and the
        // picture is not one colour.
        window.setStyleSheet(QStringLiteral("background: #ffffff;"));
        SDlgMoDal overlay(&window);
        window.show();
        overlay.ShowOver();
        // The whole window is grabbed so the overlay appears over it. There are no texts to check,
        // so only blankness is tested.
        Save(window, "busy_overlay", false);
    }
    {
        QWidget host;
        host.setGeometry(100, 200, 400, 100);
        host.show();
        STooltip tip;
        // The 33-character folder path repeated four times is 132 characters, cut to 120, to give
        // a long tooltip text. The rectangle spans x 150–249 and y 40–69.
        tip.UpdateTip({&host, -1}, QRect(150, 40, 100, 30),
                      QStringLiteral("/home/user/Pictures/2024 holiday/").repeated(4).left(120), &host);
        // (160, 50) lies inside the rectangle given to UpdateTip.
        tip.RelayEvent(QEvent::MouseMove, QPoint(160, 50));
        // The show-timer handler is called directly rather than waiting for the timer, so the
        // tooltip is up when it is grabbed.
        tip.OnTimer(STooltip::kShowTimer);
        Save(tip, "tooltip");
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, DialogScreenshotTest, ::testing::Values("zh", "en"));

}  // namespace
