#pragma once
// Path joining and the special folders the program uses. The separator is "/"; a backslash is
// an ordinary file-name character here and is never rewritten.
#include <QString>

namespace shell {

// Folder identifiers, numbered as the shell's CSIDL values.
enum class SpecialFolder {
    Desktop = 0x0010,        // the user's Desktop directory
    CommonAppData = 0x0023,  // application data shared by all users of this program
};

// folder + "/" + name, the slash only when the folder is not empty and does not end in one.
QString JoinPath(const QString& folder, const QString& name);

// The folder ending in "/", or empty text when it cannot be determined. The common
// application-data folder is $NORVALE_COMMON_APPDATA, else $XDG_DATA_HOME, else ~/.local/share.
class CSysSpecialFolder {
public:
    virtual ~CSysSpecialFolder() = default;
    static QString GetSpecialFolder(SpecialFolder id);
};

inline QString GetSpecialFolder(SpecialFolder id)
{
    return CSysSpecialFolder::GetSpecialFolder(id);
}

}  // namespace shell
