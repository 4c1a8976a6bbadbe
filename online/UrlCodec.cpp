/*
 * Percent-decodes and re-encodes byte strings so that URLs and form bodies reach a server in one
 * form. NormalizeUrl chains UrlDecode, a UTF-8 check with a fallback conversion, and UrlEncode
 * with reserved characters kept. The decoder leaves URL-safe escapes encoded, so this round trip
 * does not change what they mean.
 */
#include "UrlCodec.h"

#include "SysText.h"

#include <cstring>

namespace online {

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsAlnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Characters a URL may carry unencoded: an escape of one of them is left as it is.
bool StaysEncoded(unsigned char c)
{
    // The c != 0 test is needed because strchr also finds the terminating null, which would count
    // a decoded zero byte as a listed character.
    return IsAlnum(c) || (c != 0 && std::strchr("@!$&'()*,-./:;=?_", c) != nullptr);
}

bool IsEscapeAt(const std::string& text, size_t i)
{
    // The i + 2 bound needs two characters after '%', so a trailing "%4" is copied as plain text.
    return i + 2 < text.size() && text[i] == '%' && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0;
}

bool HasNonAscii(const std::string& text)
{
    for (unsigned char c : text)
        if (c >= 0x80)
            return true;
    return false;
}

}  // namespace

bool IsValidUtf8(const std::string& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        size_t len = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Smallest value each length may encode. C0 80 decodes to 0 and is rejected as overlong,
        // ED A0 80 gives D800, a surrogate, and F4 90 80 80 gives 110000, past the range.
        static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::string UrlDecode(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (IsEscapeAt(text, i)) {
            const auto decoded = static_cast<unsigned char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            // "%41" stays "%41" because 'A' is a letter, while "%20" becomes a space and "%E4" the
            // raw byte E4.
            if (StaysEncoded(decoded))
                out.append(text, i, 3);
            else
                out += static_cast<char>(decoded);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string UrlEncode(const std::string& text, bool keepReserved)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == ' ') {
            out += "%20";
        } else if (c == '+') {
            out += "%2B";
        } else if (IsAlnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
            out += char(c);
        } else if (keepReserved && IsEscapeAt(text, i)) {
            out.append(text, i, 3);
            i += 2;
        } else if (keepReserved && (c == '&' || c == '/' || c == ':' || c == '=' || c == '?')) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string NormalizeUrl(const std::string& url)
{
    std::string text = UrlDecode(url);
    // Decoded bytes that are not valid UTF-8 are passed through shell::AnsiToUtf8 before encoding,
    // so such input goes out as encoded UTF-8.
    if (HasNonAscii(text) && !IsValidUtf8(text))
        text = shell::AnsiToUtf8(text);
    // A literal '+' in the input was decoded to a space and so comes out as "%20"; for example "a
    // b%2Fc" becomes "a%20b%2Fc".
    return UrlEncode(text, true);
}

std::string BuildFormBody(const std::map<std::string, std::string>& fields, bool encode)
{
    std::string body;
    for (const auto& [key, value] : fields) {
        // An empty map gives an empty body. Without encode, keys and values go in raw, so any '&'
        // or '=' inside them is not escaped.
        if (!body.empty())
            body += '&';
        body += encode ? UrlEncode(key, false) : key;
        body += '=';
        body += encode ? UrlEncode(value, false) : value;
    }
    return body;
}

}  // namespace online
