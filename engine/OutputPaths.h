#pragma once
// Path pieces and output naming. "/" is the only separator; a backslash is part of a name.
#include "CImgParam.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace engine {

// Up to and including the last "/"; the whole path when it has none.
QString FolderOf(const QString& path);
// The name after the last "/" without its last "." and what follows; empty without a "/".
QString TitleOf(const QString& path);
// The text after the last "." anywhere in the path; empty when there is none.
QString ExtensionOf(const QString& path);
// The file extension of an output format ("png" for PNG8, PNG24...).
QString OutputExtension(const QString& format);
// Creates every missing folder; true when the folder exists afterwards.
bool CreateFolderChain(const QString& folder);

// Creates an empty file only when nothing exists at `path` (never truncates). 0 on success,
// otherwise the errno of the failure (EEXIST when the name is taken).
int CreateNewFile(const QString& path);

// The sub-folder of `parent` outputs go into: "Norvale", or "Norvale(1)", "Norvale(2)"... when
// that name is a link or a file (never followed), the first that is a real folder or free.
QString SubFolderName(const QString& parent);
// The same rule for any folder `name` made in `parent`.
QString FolderNameIn(const QString& parent, const QString& name);

// The folders from `root` down to `source`'s folder, led by the root's own name ("TREE", "a",
// "b" for TREE/a/b/x.jpg); empty when `source` does not lie below `root`.
QStringList MirroredFolders(const QString& source, const QString& root);

// Where outputs for `parent` go: `parent` itself, or its sub-folder SubFolderName(parent) when
// sub-folders are on; without a trailing slash (except the root). The one place that decides it.
QString OutputFolderIn(const QString& parent, bool createSubFolder);

// The output file for `source` under `param` before any other file takes its name: what
// ComputeOutputPath reserves when the name is free. Makes no folder.
QString IntendedOutputPath(const QString& source, const CImgParam& param, const QString& root = {});

// The output file for `source` under `param`, already reserved (see UniqueOutputPath). `root` is
// the folder an import walked to find `source` (empty for a file added by itself): with keepTree
// and a chosen output folder the file goes below it into MirroredFolders(source, root).
QString ComputeOutputPath(const QString& source, const CImgParam& param, const QString& root = {});

// The name the output for `source` asks for, nothing reserved; its folder is created. `topName`
// replaces the root's own name at the head of the mirrored folders (see TopFolderNames), `title`
// the source's title (see NamePattern).
QString PlannedOutputPath(const QString& source, const CImgParam& param, const QString& root = {},
                          const QString& topName = {}, const QString& title = {});

// The path itself, or title(1).ext, title(2).ext... whichever exists neither as file nor folder
// (for MPC, nor its "title.cache" companion), reserved by creating it empty. One process-wide lock makes parallel callers get distinct names.
QString UniqueOutputPath(const QString& path);

// What a task may write to, under the existing-output choice.
struct OutputClaim {
    QString path;           // empty: the file is skipped (its output exists), or refused (`error`)
    bool reserved = false;  // created empty for this task: it is removed again if the task fails
    QString error;          // why there is no output (e.g. a name pattern gave an unsafe name)
};
// Rename: UniqueOutputPath. Skip: the path when nothing is there and no other file of this batch
// took it, else none. Replace: the path; an existing regular file there stays until the writer
// renames the finished output over it, but the source itself, a folder, a link or an output of
// this same batch is never replaced: then the output gets a new name as with Rename.
OutputClaim ClaimOutputPath(const QString& path, ExistingOutput policy, const QString& source);
// A new batch begins: outputs of the last one may be skipped or replaced like any other file.
void ForgetOutputClaims();

// Distinct names for the given folders' own folders in the output folder, in order: the first
// "photos" keeps its name, a second one from elsewhere becomes "photos(1)", and so on.
QHash<QString, QString> TopFolderNames(const QStringList& roots);

// True when `folder`, met while walking below a given folder, is where this walk's outputs go:
// the "Norvale" sub-folder beside the sources, or the chosen output folder. It is never listed.
bool IsOwnOutputFolder(const QString& folder, const CImgParam& param);

}  // namespace engine
