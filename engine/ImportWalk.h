#pragma once
// The file-system half of an import: the given paths are looked at, folders walked (in natural
// name order) and each file found is checked for an importable extension, on a thread of its own,
// so that a folder of thousands of files never holds up the window. What was found comes back as
// values; the checks against the list itself are made where the list lives.
#include "CImgParam.h"

#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace engine {

// Decides for each file an import finds (with the folder walked to it, or empty) whether it joins
// the list at all; a file it turns away is neither listed nor reported. Runs on the walking thread.
using ImportFilter = std::function<bool(const QString& path, const QString& root)>;

struct ImportRequest {
    QStringList paths;         // files and folders, as the user gave them
    QString treeRoot;          // when given, the root of the files named directly below it
    bool tellIfEmpty = false;  // the user chose folders: say so when they hold no file at all
    CImgParam param;           // the settings, for the output folders that are no sources
    ImportFilter filter;
};

// One file the walk found, in the order found.
struct FoundFile {
    enum Verdict { Importable, UnsupportedFormat, UnreadableName };
    QString path;
    QString root;  // the folder the user added that it was found in; empty for a file given by itself
    Verdict verdict = Importable;
};

struct ImportFound {
    std::vector<FoundFile> files;
    bool tellIfEmpty = false;
};

// Walks one request; stops early (with what it had) once `stop` is set.
ImportFound WalkImport(const ImportRequest& request, const std::atomic<bool>& stop);

// Runs the walks one after another, in the order started.
class CImportWalker {
public:
    // `walked` is called on the walking thread after each walk, once its result can be taken.
    explicit CImportWalker(std::function<void()> walked);
    // Stops the walk in progress and waits for it; walks not yet begun are dropped.
    ~CImportWalker();
    CImportWalker(const CImportWalker&) = delete;
    CImportWalker& operator=(const CImportWalker&) = delete;

    void Start(ImportRequest request);
    // The walks finished since the last call, in the order they were started.
    std::vector<ImportFound> Take();

private:
    std::function<void()> walked_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<ImportFound> found_;
    QThreadPool pool_;  // last: its threads end before the members they use
};

}  // namespace engine
