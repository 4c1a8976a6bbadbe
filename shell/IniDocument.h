#pragma once
// An INI text held in memory with the semantics of the Windows profile functions: section and
// key names compare without regard to case, the first match wins, a write replaces the value
// in place or adds the key (and the section) and leaves every other line, comments included,
// as it was.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace shell {

class IniDocument {
public:
    // Decodes a file's bytes: UTF-16 LE or BE or UTF-8 by their byte-order mark, otherwise the
    // locale's 8-bit encoding.
    static IniDocument FromBytes(const QByteArray& bytes);

    std::optional<QString> Value(const QString& section, const QString& key) const;
    void SetValue(const QString& section, const QString& key, const QString& value);

    // The whole text as UTF-16 LE with its byte-order mark, lines ending in CR LF.
    QByteArray ToUtf16Bytes() const;
    const QStringList& Lines() const { return lines_; }

private:
    struct Span {
        qsizetype header = -1;  // line of "[section]"
        qsizetype end = 0;      // one past the section's last line
    };
    std::optional<Span> FindSection(const QString& section) const;
    qsizetype FindKey(const Span& span, const QString& key) const;

    QStringList lines_;
};

}  // namespace shell
