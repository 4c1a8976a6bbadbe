/*
 * Checks the URL helpers: percent-decoding, percent-encoding with and without reserved characters,
 * normalizing a whole address, building a key-ordered form body, and validating UTF-8. Each table
 * pairs an input with its exact expected output, and the failure message names the input.
 */
#include "UrlCodec.h"

#include <gtest/gtest.h>

using namespace online;

TEST(UrlCodec, DecodeKeepsEscapesOfCharactersAUrlMayHold)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a+b", "a b"},
        {"%41%61%39%40%21%24%26%27%28%29%2A%2C%2D%2E%2F%3A%3B%3D%3F%5F",
         "%41%61%39%40%21%24%26%27%28%29%2A%2C%2D%2E%2F%3A%3B%3D%3F%5F"},
        {"%20%22%23%25%2B%3C%3E%5B%5C%5D%5E%60%7B%7C%7D%7E", " \"#%+<>[\\]^`{|}~"},
        {"%0a%E4%B8%AD", "\n\xE4\xB8\xAD"},
        {"100%", "100%"},
        {"%zz%4", "%zz%4"},
        {"%2b", "+"},
    };
    // '+' becomes a space, and escapes of the characters in the second case stay as written. Other
    // escapes decode to their byte, lowercase hex is accepted, and a percent sign without two hex
    // digits after it is left alone.
    for (const auto& c : cases)
        EXPECT_EQ(UrlDecode(c.in), c.out) << c.in;
}

TEST(UrlCodec, EncodeWithAndWithoutReservedCharacters)
{
    // Without reserved, only letters, digits and *-._ stay as they are; the tilde and the plus
    // sign are escaped.
    EXPECT_EQ(UrlEncode("a b+c*-._~", false), "a%20b%2Bc*-._%7E");
    EXPECT_EQ(UrlEncode("x=1&y=/:?%41", false), "x%3D1%26y%3D%2F%3A%3F%2541");
    // With reserved, the separators and the existing %41 escape stay as written. A bare percent
    // sign, the exclamation mark and the UTF-8 bytes are still escaped.
    EXPECT_EQ(UrlEncode("x=1&y=/:?%41", true), "x=1&y=/:?%41");
    EXPECT_EQ(UrlEncode("100%!\xE4\xB8\xAD", true), "100%25%21%E4%B8%AD");
}

TEST(UrlCodec, NormalizeGivesOneConsistentForm)
{
    // A plus sign in the query becomes %20, and existing escapes such as %41, %23 and %2F are
    // kept. Raw spaces and raw UTF-8 bytes are escaped.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"http://127.0.0.1:8080/a b?x=1+2&y=%41%23", "http://127.0.0.1:8080/a%20b?x=1%202&y=%41%23"},
        {"http://h/%E4%B8%AD.png", "http://h/%E4%B8%AD.png"},
        {"http://h/\xE4\xB8\xAD.png", "http://h/%E4%B8%AD.png"},
        {"http://h/a%2Fb%20c", "http://h/a%2Fb%20c"},
        {"http://h/already%20encoded", "http://h/already%20encoded"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NormalizeUrl(c.in), c.out) << c.in;
        // Normalizing a second time must change nothing, so the form is stable.
        EXPECT_EQ(NormalizeUrl(NormalizeUrl(c.in)), c.out) << "twice: " << c.in;
    }
    // Bytes that are not UTF-8 are taken as local 8-bit text and sent as UTF-8.
    const std::string latin = NormalizeUrl("http://h/\xE9t\xE9");
    EXPECT_TRUE(IsValidUtf8(UrlDecode(latin))) << latin;
    // None of the space, 0x80 or 0xE9 bytes may remain raw in the normalized address.
    EXPECT_EQ(latin.find_first_of(" \x80\xE9"), std::string::npos) << latin;
}

TEST(UrlCodec, FormBodyOrdersKeysAndEncodesOnRequest)
{
    const std::map<std::string, std::string> fields = {{"uid", "a b&c"}, {"exception", "x=1/2"}, {"mcode", ""}};
    // std::map orders the keys, so the body comes out sorted. Without encoding the values are
    // joined as they are, and an empty value still gives key=.
    EXPECT_EQ(BuildFormBody(fields, false), "exception=x=1/2&mcode=&uid=a b&c");
    EXPECT_EQ(BuildFormBody(fields, true), "exception=x%3D1%2F2&mcode=&uid=a%20b%26c");
    // An empty map gives an empty body.
    EXPECT_EQ(BuildFormBody({}, true), "");
}

TEST(UrlCodec, Utf8Validation)
{
    EXPECT_TRUE(IsValidUtf8("plain"));
    EXPECT_TRUE(IsValidUtf8("\xE4\xB8\xAD\xF0\x9F\x98\x80"));
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));          // overlong "/"
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));      // surrogate
    EXPECT_FALSE(IsValidUtf8("\xE4\xB8"));          // cut short
    EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));  // past U+10FFFF
}
