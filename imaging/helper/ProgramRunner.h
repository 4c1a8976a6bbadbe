#pragma once
// A locked-down helper may start no program, but EMF pictures are converted by one (whose
// library may not be linked). Before the lock-down the helper forks this small process, which
// starts that one program, and no other, on files in the helper's own folder, itself confined
// to that folder, without network, and answering to nobody but its helper.
#include <string>

namespace quill {

class ProgramRunner {
public:
    // Forks the runner and routes the EMF decoder's program starts through it. False (and the
    // decoder left as it was) when there is no converter to run or the fork failed.
    static bool Start(const std::string& scratch);

private:
    static void Serve(int fd, const std::string& program, const std::string& scratch);
};

}  // namespace quill
