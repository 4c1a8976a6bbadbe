/*
 * Walks the paths of each ImportRequest on a single pool thread. WalkImport sends folders to
 * Walk::Tree, which recurses through ListFolder listings, and sends files to Walk::File, which
 * applies the filter and records a verdict. CImportWalker stores each finished ImportFound under
 * its mutex, then calls the walked callback so the owner can Take the results.
 */
#include "ImportWalk.h"

#include "CImgAnalyzeTask.h"
#include "FolderListing.h"
#include "OutputPaths.h"

#include <QFileInfo>

namespace engine {

namespace {

class Walk {
public:
    Walk(const ImportRequest& request, const std::atomic<bool>& stop)
        : request_(request)
        , stop_(stop)
    {
    }

    void File(const QString& path, const QString& root)
    {
        if (request_.filter && !request_.filter(path, root))
            return;
        found.files.push_back(
            {path, root, IsImportableName(path) ? FoundFile::Importable : FoundFile::UnsupportedFormat});
    }

    void Tree(const QString& folder, const QString& root)
    {
        const FolderListing listing = ListFolder(folder);
        const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
        for (const QString& name : listing.unreadable)  // reported, never dropped unseen
            found.files.push_back({prefix + name, root, FoundFile::UnreadableName});
        for (const QString& name : listing.names) {
            // Stop is checked per entry, so a cancelled walk keeps what it found so far.
            if (stop_)
                return;
            const QString path = prefix + name;
            // A link to a folder may lead back up the tree: only real sub-folders are walked; and
            // the outputs of this very walk are no sources of it.
            if (listing.folders.contains(name)) {
                if (!IsOwnOutputFolder(path, request_.param))
                    Tree(path, root);
            } else if (!listing.folderLinks.contains(name)) {
                File(path, root);
            }
        }
    }

    ImportFound found;

private:
    const ImportRequest& request_;
    const std::atomic<bool>& stop_;
};

}  // namespace

ImportFound WalkImport(const ImportRequest& request, const std::atomic<bool>& stop)
{
    Walk walk(request, stop);
    walk.found.tellIfEmpty = request.tellIfEmpty;
    // A folder is its own root. A file takes treeRoot as its root only when it lies below it: with
    // "/pics", "/pics/a.jpg" qualifies but "/pics2/a.jpg" does not, because the prefix ends in
    // '/'.
    const QString rootPrefix = request.treeRoot.endsWith(u'/') ? request.treeRoot : request.treeRoot + u'/';
    for (const QString& path : request.paths) {
        if (stop)
            break;
        if (QFileInfo(path).isDir())
            walk.Tree(path, path);
        else
            walk.File(path, !request.treeRoot.isEmpty() && path.startsWith(rootPrefix) ? request.treeRoot : QString());
    }
    return std::move(walk.found);
}

CImportWalker::CImportWalker(std::function<void()> walked)
    : walked_(std::move(walked))
{
    // One thread runs the walks in the order they were started, and an idle thread ends after 1000
    // ms.
    pool_.setMaxThreadCount(1);
    pool_.setExpiryTimeout(1000);
}

CImportWalker::~CImportWalker()
{
    stop_ = true;
    // clear drops walks not yet begun, and waitForDone waits for the running walk, which sees
    // stop_.
    pool_.clear();
    pool_.waitForDone();
}

void CImportWalker::Start(ImportRequest request)
{
    pool_.start([this, request = std::move(request)] {
        if (stop_)
            return;
        ImportFound found = WalkImport(request, stop_);
        {
            std::lock_guard lock(mutex_);
            found_.push_back(std::move(found));
        }
        // Called after the lock is released, so the callback may call Take at once.
        if (walked_)
            walked_();
    });
}

std::vector<ImportFound> CImportWalker::Take()
{
    std::lock_guard lock(mutex_);
    return std::exchange(found_, {});
}

}  // namespace engine
