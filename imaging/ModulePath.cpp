#include "ModulePath.h"

#include <dlfcn.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace quill {

std::string ModuleDirectory() {
    Dl_info info{};
    // Inside an executable (the helper) the loader may name it as it was started: ask the system.
    if (dladdr(reinterpret_cast<void*>(&ModuleDirectory), &info) && info.dli_fname && info.dli_fname[0] == '/')
        return fs::path(info.dli_fname).parent_path().string();
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path().string() : self.parent_path().string();
}

}  // namespace quill
