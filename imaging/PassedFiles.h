#pragma once
// The files the program opened for this helper and passed over its channel. A locked-down helper
// opens no path of the user's: reading a source (or a companion beside it) and writing an output
// go through these descriptors, found by the path they stand for. Empty outside a helper, where
// paths are opened as they are.
#include <string>

namespace quill {

class PassedFiles {
public:
    enum class Role { Source = 0, Companion = 1, Output = 2 };

    // Takes `fd`. An output is the temporary file the program made beside `path`, named `temp`.
    static void Add(const std::string& path, int fd, Role role, const std::string& temp = {});
    // Forgets the sources and companions (a new file is read), or the outputs (a write ended).
    static void DropReads();
    static void DropOutputs();

    // A descriptor of its own (close it) reading `path` from its start; -1 when none was passed.
    static int Open(const std::string& path);
    // The descriptor passed for writing `path` (still ours) and its temporary name; -1 when none.
    static int Output(const std::string& path, std::string* temp = nullptr);

    // The file beside `path` named like it with the extension `extension` (an MPC image's
    // "cache"), as ImageMagick names it.
    static std::string Companion(const std::string& path, const std::string& extension);

    // The helper's private folder, where libraries that insist on a path get their copies.
    static void SetScratch(const std::string& folder);
    static const std::string& Scratch();
    // Copies what `fd` reads from its start into the scratch folder as `name`; empty on failure.
    static std::string CopyToScratch(int fd, const std::string& name, std::string& error);
    // Copies the file at `from` into `fd` from its start (truncating it) and flushes it.
    static bool CopyInto(const std::string& from, int fd, std::string& error);
};

}  // namespace quill
