#pragma once
// One INI file read and written with profile semantics. The file stays UTF-16 LE with a
// byte-order mark; reads give at most 259 characters; an empty or missing value gives the
// caller's default.
#include "IniDocument.h"

#include <QString>
#include <optional>

namespace shell {

class CFileIni {
public:
    static constexpr int kMaxValueLength = 259;

    CFileIni() = default;
    virtual ~CFileIni() = default;

    // Stores the path; creates the file holding only its byte-order mark when it is missing.
    // A failure to create is ignored: reads then give defaults and writes fail.
    void Bind(const QString& path);
    void SetSection(const QString& section) { section_ = section; }

    QString ReadText(const QString& key, const QString& defaultText) const;
    int ReadInt(const QString& key, int defaultValue) const;
    bool WriteText(const QString& key, const QString& text);
    bool WriteInt(const QString& key, int value);

    // Writes between BeginWrites and EndWrites change the file once, at EndWrites, and not at all
    // when no value changed: saving many keys costs one write of the file, or none. Reads in
    // between see the pending values. EndWrites is false when the file could not be written.
    void BeginWrites();
    bool EndWrites();

    const QString& Path() const { return path_; }
    const QString& Section() const { return section_; }

    // Leading blanks, an optional sign, decimal digits up to the first other character; no
    // digits give 0; values beyond the int range are clamped.
    static int WideAtoi(const QString& text);

private:
    QString path_;
    QString section_;
    std::optional<IniDocument> pending_;  // the document while writes are gathered
    QByteArray pendingOriginal_;          // its bytes when the gathering began
    bool pendingFailed_ = false;
};

}  // namespace shell
