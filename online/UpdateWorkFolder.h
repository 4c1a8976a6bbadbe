#pragma once
// The updater's work folder, "<program folder>.update-XXXXXX" beside the program folder (so the
// new folder can take the program folder's place in one rename). While an updater works in it
// the folder is locked (flock); a folder nobody holds was left by an updater that was killed and
// is removed by the next updater or the next start of the program.
#include <QString>

namespace online {

class UpdateWorkFolder {
public:
    // Creates and locks a new work folder beside `programFolder`; IsValid() tells.
    explicit UpdateWorkFolder(const QString& programFolder);
    // Removes the folder and everything in it.
    ~UpdateWorkFolder();
    UpdateWorkFolder(const UpdateWorkFolder&) = delete;
    UpdateWorkFolder& operator=(const UpdateWorkFolder&) = delete;

    bool IsValid() const { return fd_ >= 0; }
    const QString& Path() const { return path_; }
    const QString& Error() const { return error_; }

    // Removes the work folders beside `programFolder` that no updater holds; returns how many.
    static int RemoveStale(const QString& programFolder);

private:
    QString path_;
    QString error_;
    int fd_ = -1;
};

}  // namespace online
