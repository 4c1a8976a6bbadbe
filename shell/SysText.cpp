/*
 * Converts between UTF-16 text and UTF-8 or the locale's 8-bit encoding through Qt's converters,
 * and provides Base64 encoding and a UTF-8 stream writer. The two-step conversions chain the
 * one-step ones through UTF-16. Decoding never reports failure; encoding fails when the encoder
 * reports an error.
 */
#include "SysText.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace shell {

namespace {

// Invalid input becomes replacement characters rather than a failure, like the system's
// conversion when it is not asked to fail on invalid input.
QString Decode(QStringConverter::Encoding encoding, const std::string& bytes)
{
    QStringDecoder decoder(encoding);
    return decoder(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

bool Encode(QStringConverter::Encoding encoding, const QString& text, std::string& out)
{
    QStringEncoder encoder(encoding);
    QByteArray bytes = encoder(text);
    // On failure out is left untouched, since it is assigned only after a successful encode.
    if (encoder.hasError())
        return false;
    out.assign(bytes.constData(), size_t(bytes.size()));
    return true;
}

}  // namespace

bool Utf8ToWide(const std::string& utf8, QString& out)
{
    // Decode never fails, so this and AnsiToWide always return true.
    out = Decode(QStringConverter::Utf8, utf8);
    return true;
}

bool AnsiToWide(const std::string& local8, QString& out)
{
    out = Decode(QStringConverter::System, local8);
    return true;
}

bool WideToUtf8(const QString& wide, std::string& out)
{
    return Encode(QStringConverter::Utf8, wide, out);
}

bool WideToOem(const QString& wide, std::string& out)
{
    return Encode(QStringConverter::System, wide, out);
}

std::string AnsiToUtf8(const std::string& local8)
{
    QString wide;
    std::string utf8;
    // Since the first step always succeeds, only the UTF-8 encoding can make this return empty
    // text.
    if (!AnsiToWide(local8, wide) || !WideToUtf8(wide, utf8))
        return {};
    return utf8;
}

std::string Utf8ToOem(const std::string& utf8)
{
    QString wide;
    std::string local8;
    if (!Utf8ToWide(utf8, wide) || !WideToOem(wide, local8))
        return {};
    return local8;
}

std::string Base64Encode(const void* bytes, size_t count)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* in = static_cast<const unsigned char*>(bytes);
    std::string out;
    // Room for a padded result: 5 bytes reserve (5+2)/3*4 = 8 characters.
    out.reserve((count + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        // Three bytes make 24 bits, which are cut into four 6-bit alphabet indexes.
        uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // With 5 bytes, the loop stops at i = 3 and rest is 2, giving three characters and one '='.
    // With rest 1, there are two characters and "==".
    const size_t rest = count - i;
    if (rest > 0) {
        uint32_t v = uint32_t(in[i]) << 16;
        if (rest == 2)
            v |= uint32_t(in[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

QString Base64EncodeWide(const void* bytes, size_t count)
{
    return QString::fromLatin1(Base64Encode(bytes, count));
}

void WriteUtf8(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    // The stream is flushed so that the text appears at once, even when stderr and stdout are
    // interleaved.
    std::fflush(stream);
}

}  // namespace shell
