#pragma once
// The window's journal of the batch it is converting, kept in the program data folder: when the
// program ends in the middle of a batch (a crash, a power cut), the next start can offer to list
// again the files that were not converted. Slow (it writes to the disk and reads outputs): call
// it off the UI thread, from one thread at a time.
#include "CImgTaskResult.h"
#include "RunJournal.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace engine {

class BatchJournal {
public:
    explicit BatchJournal(QString path);
    ~BatchJournal();
    // <program data folder>/batch-journal.jsonl; empty when that folder is unknown.
    static QString DefaultPath();

    // A batch begins with these files; while one is open, a further start joins it.
    bool Begin(const QStringList& sources, QString& error);
    bool Record(const CImgTaskResult& result, QString& error);
    // The batch ended as the user meant (finished or stopped): nothing is left to resume.
    void End();

    // The files of the batch the journal at `path` was left open with (none when it ended), that
    // still exist and were not converted, or whose output is gone or changed since.
    static QStringList Unfinished(const QString& path);

private:
    QString path_;
    std::unique_ptr<Journal> journal_;
};

}  // namespace engine
