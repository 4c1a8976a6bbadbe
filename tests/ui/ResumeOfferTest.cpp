// After a batch that never ended, the window offers to list again what it did not convert.
#include "BatchJournal.h"
#include "CUiRoot.h"
#include "UiTestSeams.h"
#include "GatedFactory.h"
#include "SDlgTipChina.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace ui;

// Both answers are tried, each with a fresh temporary folder, a fresh journal and a fresh window.
TEST(ResumeOffer, AskedAfterABatchThatDidNotEnd)
{
    for (const int answer : {widgets::kCodeOk, widgets::kCodeCancel}) {
        QTemporaryDir tmp;
        // The environment variable and the folder are set up before BatchJournal::DefaultPath is
        // first called below.
        qputenv("NORVALE_COMMON_APPDATA", tmp.path().toUtf8());
        QDir().mkpath(tmp.filePath(QStringLiteral("NorvaleConv")));
        QStringList sources;
        for (const char* name : {"a.ppm", "b.ppm"}) {
            QFile file(tmp.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The length is passed because the data holds a zero byte; without it, the copy would
            // stop at that byte. The data is a 1×1 PPM header followed by three pixel bytes.
            file.write(QByteArray("P6\n1 1\n255\n\xff\x00\x00", 14));
            sources.append(file.fileName());
        }
        {
            // Begin records both sources. The journal then goes out of scope without the batch
            // being finished, which leaves it as a crashed run would.
            engine::BatchJournal journal(engine::BatchJournal::DefaultPath());
            QString error;
            ASSERT_TRUE(journal.Begin(sources, error)) << error.toStdString();
        }  // the program died in the middle of the batch

        QStringList asked;
        // The hook stands in for every modal dialog: it records the lines of any tip dialog joined
        // with '|' and answers at once with the code under test.
        widgets::SDlgBase::SetModalHook([&](widgets::SDlgBase& dialog) {
            if (auto* tip = qobject_cast<SDlgTipChina*>(&dialog))
                asked.append(tip->Lines().join(u'|'));
            return answer;
        });
        GatedFactory factory;
        {
            CUiRoot root(factory, TestSeams());
            root.Build();
            root.OfferToResume();
            // QTRY polls while letting events run, for up to 60 seconds, until the offer has been
            // asked exactly once.
            QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, 60000);
            EXPECT_TRUE(asked.front().startsWith(QStringLiteral("上次的转换没有完成，还有 2 个文件没有转换。")))
                << asked.front().toStdString();
            if (answer == widgets::kCodeCancel) {
                // Declined: the journal goes, and the next start asks nothing.
                QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(engine::BatchJournal::DefaultPath()), 60000);
            }
        }
        // The hook is cleared only after the window is destroyed, so any dialog raised while
        // closing is still answered.
        widgets::SDlgBase::SetModalHook(nullptr);
        // Accepting keeps the unfinished list in the journal; declining leaves nothing unfinished.
        EXPECT_EQ(engine::BatchJournal::Unfinished(engine::BatchJournal::DefaultPath()).isEmpty(),
                  answer == widgets::kCodeCancel);
    }
    qunsetenv("NORVALE_COMMON_APPDATA");
}
