#pragma once
// Where this code was loaded from: the module's folder, or the helper executable's.
#include <string>

namespace quill {

// Folder of the library or executable holding this function (and the policy file beside it).
std::string ModuleDirectory();

}  // namespace quill
