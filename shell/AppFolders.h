#pragma once
// Where the program keeps its files, and the clean-up of the imaging module's temporary files.
#include <QString>

namespace shell {

class AppFolders {
public:
    // The folder of the running executable.
    static QString ProgramFolder();
    // <common application data>/NorvaleConv; empty when the common folder is unknown.
    static QString ProgramDataFolder();
    // <program data>/module-image: the imaging module's working folder.
    static QString ModuleImageFolder();
    // <module-image>/config_img.ini
    static QString ImageConfigPath();
    // <module-image>/Errorlog.txt
    static QString ErrorLogPath();

    // Creates the folder with any missing parents; true when it exists afterwards.
    static bool EnsureFolder(const QString& folder);

    // Deletes the files (not folders) of `folder` whose names begin with "magick-"; failures are
    // ignored. Returns how many were deleted.
    static int CleanMagickTempFiles(const QString& folder);
};

}  // namespace shell
