#pragma once
// The zygote's side: a helper process that has loaded its libraries and started ImageMagick
// once, and then only forks. Each child becomes an ordinary helper on the socket the program
// sent for it, which saves every helper the start-up of its own.
#include <cstdint>
#include <map>
#include <string>

#include "HelperChannel.h"

namespace quill {

class ZygoteServer {
public:
    // What a new helper starts with.
    struct Child {
        int fd = -1;
        uint64_t budget = 0;
        bool budgetChosen = false;
        std::string scratch;  // the helper's own folder
    };

    explicit ZygoteServer(int fd);
    // Serves spawn requests. Returns true in each child made (which then runs as a helper), and
    // false in the zygote once the program has let it go and every child has ended.
    bool Run(Child& child);

private:
    // Forks a helper for `request`; true in the child.
    bool Spawn(const HelperMessage& request, int fd, Child& child);
    // Collects ended children and reports each to the program.
    void ReportEnds();

    HelperChannel channel_;
    int signals_ = -1;  // SIGCHLD as a readable descriptor
    uint64_t serial_ = 0;
    std::map<int, uint64_t> children_;  // pid -> serial
};

}  // namespace quill
