#pragma once
// Byte-string helpers for the addresses and form bodies of HTTP requests. Every function works
// on bytes; none of them fails.
#include <map>
#include <string>

namespace online {

// Decodes and encodes again so that a caller's URL holding raw spaces, non-ASCII text or partly
// encoded text reaches the server in one consistent form; text that is not UTF-8 is taken as the
// locale's 8-bit encoding.
std::string NormalizeUrl(const std::string& url);

// "+" becomes a space; "%XX" is decoded unless it stands for a character a URL may hold as it is
// (letters, digits and @ ! $ & ' ( ) * , - . / : ; = ? _), which stays encoded.
std::string UrlDecode(const std::string& text);

// Space becomes "%20", "+" "%2B"; letters, digits and * - . _ stay; with keepReserved, existing
// "%XX" escapes and & / : = ? stay too; every other byte becomes "%XX" (upper case).
std::string UrlEncode(const std::string& text, bool keepReserved);

// key=value pairs in ascending byte order of the keys, joined by "&"; with encode, each key and
// value passes through UrlEncode without reserved characters.
std::string BuildFormBody(const std::map<std::string, std::string>& fields, bool encode);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsValidUtf8(const std::string& text);

}  // namespace online
