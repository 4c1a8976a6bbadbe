/*
 * Tests IniDocument, which parses and edits INI text held as lines, and CFileIni, which binds to
 * one file and reads and writes keys of a chosen section in it. The helpers read and write raw
 * bytes and produce the exact UTF-16 bytes IniDocument emits, so file contents can be compared
 * byte for byte. Cases cover lookup rules, in-place edits, each input encoding, the integer
 * parser, and file behaviour on creation, long values and missing folders.
 */
#include "CFileIni.h"
#include "IniDocument.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace shell;

namespace {

// The open result is not checked, so an unreadable file gives an empty array.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// ASSERT is allowed here because the helper returns void.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Passes text through IniDocument so the expected bytes carry the same byte-order mark and UTF-16
// form that CFileIni writes.
QByteArray Utf16(const QString& text)
{
    return IniDocument::FromBytes(text.toUtf8()).ToUtf16Bytes();
}

}  // namespace

TEST(IniDocument, ReadsLikeTheProfileFunctions)
{
    // Section and key names match regardless of case and spaces around keys and values are
    // trimmed. The comment line is skipped, and the first of two equal keys wins.
    const IniDocument doc = IniDocument::FromBytes(
        "; settings\r\n[Other]\r\nkey=other\r\n[imgparam]\r\n  Key = value with spaces  \r\nempty=\r\nkey=second\r\n");
    EXPECT_EQ(doc.Value(QStringLiteral("IMGPARAM"), QStringLiteral("KEY")), QStringLiteral("value with spaces"));
    // A present empty value is an empty string, while missing keys and sections give no value at
    // all.
    EXPECT_EQ(doc.Value(QStringLiteral("IMGPARAM"), QStringLiteral("empty")), QString());
    EXPECT_EQ(doc.Value(QStringLiteral("Other"), QStringLiteral("key")), QStringLiteral("other"));
    EXPECT_FALSE(doc.Value(QStringLiteral("IMGPARAM"), QStringLiteral("missing")).has_value());
    EXPECT_FALSE(doc.Value(QStringLiteral("Absent"), QStringLiteral("key")).has_value());
}

TEST(IniDocument, WritesInPlaceAndKeepsEverythingElse)
{
    IniDocument doc = IniDocument::FromBytes("; comment\n[A]\nx=1\n\n[B]\ny=2\n");
    doc.SetValue(QStringLiteral("a"), QStringLiteral("X"), QStringLiteral("10"));  // replaces x in place
    doc.SetValue(QStringLiteral("A"), QStringLiteral("z"), QStringLiteral("3"));   // added at the end of A
    doc.SetValue(QStringLiteral("C"), QStringLiteral("w"), QStringLiteral("4"));   // new section at the end
    const QStringList expected = {
        QStringLiteral("; comment"), QStringLiteral("[A]"), QStringLiteral("X=10"), QStringLiteral("z=3"), QString(),
        QStringLiteral("[B]"),       QStringLiteral("y=2"), QStringLiteral("[C]"),  QStringLiteral("w=4")};
    // Lines() holds the text without line endings. The edited key takes the new spelling X, and z
    // goes before the blank line that ends section A.
    EXPECT_EQ(doc.Lines(), expected);

    const QByteArray bytes = doc.ToUtf16Bytes();
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE"));
    // The UTF-16 bytes begin with the little-endian byte-order mark and read back to the same
    // lines.
    EXPECT_EQ(IniDocument::FromBytes(bytes).Lines(), expected);
}

TEST(IniDocument, DecodesEveryEncodingItMeets)
{
    const QString text = QStringLiteral("[S]\nk=图片\n");
    // Both UTF-16 forms are built by hand, with each code unit split into its two bytes after the
    // matching byte-order mark.
    QByteArray le("\xFF\xFE", 2), be("\xFE\xFF", 2);
    for (QChar c : text) {
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    // UTF-8 with a byte-order mark and the local 8-bit form must decode to the same value. In the
    // truncation case, dropping three bytes removes the two-byte newline and one byte of the last
    // character, leaving an odd length.
    for (const QByteArray& bytes : {le, be, QByteArray("\xEF\xBB\xBF") + text.toUtf8(), text.toLocal8Bit()})
        EXPECT_EQ(IniDocument::FromBytes(bytes).Value(QStringLiteral("S"), QStringLiteral("k")),
                  QStringLiteral("图片"));
    // A truncated UTF-16 file (odd length) loses only the broken last unit.
    EXPECT_EQ(IniDocument::FromBytes(le.left(le.size() - 3)).Value(QStringLiteral("S"), QStringLiteral("k")),
              QStringLiteral("图"));
}

TEST(FileIni, WideAtoi)
{
    struct Case {
        const char* text;
        int value;
    };
    // Leading blanks and one sign are skipped and parsing stops at the first non-digit. No digits
    // give 0, and values beyond the int range are clamped to its limits.
    const Case cases[] = {{"42", 42},
                          {"-1", -1},
                          {"  +7", 7},
                          {"12abc", 12},
                          {"abc", 0},
                          {"", 0},
                          {"-", 0},
                          {"\t-30x", -30},
                          {"99999999999", 2147483647},
                          {"-99999999999", -2147483648LL},
                          {"2147483647", 2147483647}};
    for (const Case& c : cases)
        EXPECT_EQ(CFileIni::WideAtoi(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(FileIni, BindCreatesAnEmptyUnicodeFileAndWritesKeepIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config_img.ini"));
    CFileIni ini;
    ini.Bind(path);
    // Binding to a missing file creates it holding only the UTF-16 byte-order mark.
    EXPECT_EQ(ReadAll(path), QByteArray("\xFF\xFE", 2));

    ini.SetSection(QStringLiteral("IMGPARAM"));
    // Missing keys give the defaults passed in.
    EXPECT_EQ(ini.ReadText(QStringLiteral("dir"), QStringLiteral("def")), QStringLiteral("def"));
    EXPECT_EQ(ini.ReadInt(QStringLiteral("dpi"), -1), -1);
    ASSERT_TRUE(ini.WriteText(QStringLiteral("dir"), QStringLiteral("/home/李 四/out")));
    ASSERT_TRUE(ini.WriteInt(QStringLiteral("dpi"), -1));
    // Writes create the section and put each key on its own CRLF-ended line.
    EXPECT_EQ(ReadAll(path), Utf16(QStringLiteral("[IMGPARAM]\r\ndir=/home/李 四/out\r\ndpi=-1\r\n")));
    EXPECT_EQ(ini.ReadText(QStringLiteral("dir"), QString()), QStringLiteral("/home/李 四/out"));
    EXPECT_EQ(ini.ReadInt(QStringLiteral("dpi"), 5), -1);

    // A value that would break the file into extra lines is refused.
    EXPECT_FALSE(ini.WriteText(QStringLiteral("dir"), QStringLiteral("a\n[IMGPARAM]\nformat=PNG")));
    EXPECT_EQ(ini.ReadText(QStringLiteral("dir"), QString()), QStringLiteral("/home/李 四/out"));
}

TEST(FileIni, ReadRulesForEmptyLongAndNonNumericValues)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    const QString longValue(300, u'x');
    WriteAll(path, Utf16(QStringLiteral("[IMGPARAM]\nempty=\nword=abc\nlong=") + longValue + u'\n'));
    CFileIni ini;
    ini.Bind(path);
    ini.SetSection(QStringLiteral("IMGPARAM"));
    EXPECT_EQ(ini.ReadInt(QStringLiteral("empty"), 7), 7);  // empty: the default
    EXPECT_EQ(ini.ReadInt(QStringLiteral("word"), 7), 0);   // not a number: 0
    // A 300-character value reads back as its first 259 characters.
    EXPECT_EQ(ini.ReadText(QStringLiteral("long"), QString()), QString(259, u'x'));
}

TEST(FileIni, MissingFolderGivesDefaultsAndFailingWrites)
{
    QTemporaryDir dir;
    CFileIni ini;
    // Binding does not create the missing folders, so reads give defaults, writes fail and no file
    // appears.
    ini.Bind(dir.filePath(QStringLiteral("no/such/folder/config_img.ini")));
    ini.SetSection(QStringLiteral("IMGPARAM"));
    EXPECT_EQ(ini.ReadText(QStringLiteral("format"), QStringLiteral("JPG")), QStringLiteral("JPG"));
    EXPECT_FALSE(ini.WriteText(QStringLiteral("format"), QStringLiteral("PNG")));
    EXPECT_FALSE(QFile::exists(ini.Path()));
}
