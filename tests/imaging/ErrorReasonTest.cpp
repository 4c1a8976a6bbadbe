// The reason codes worked out from the module's own failure texts, as the helper boundary hands
// them over: one table of the wordings the module uses, each with the code and values expected.
#include <gtest/gtest.h>

#include "ErrorReason.h"

namespace quill {
namespace {

// Each case runs through one converter, from the module's exact wording to its reason. Text that
// matches no wording becomes "other" with the whole text as library=. Empty text gives an empty
// reason.
TEST(ErrorReason, EachWordingGetsItsCodeAndValues) {
    struct Case {
        // A failure text exactly as the module words it, quoted names and numbers included.
        const char* text;
        // The expected reason is a code on the first line, then one key=value per line, joined by
        // newlines. Values such as "2.0 GiB" or the library message keep the text's own spelling.
        const char* reason;
    } cases[] = {
        {"cannot read 'a.png': the file is damaged or not in the format its name says (improper image header `a.png' @ "
         "error/png.c/ReadPNGImage/4115)",
         "damaged\nformat=PNG\nlibrary=improper image header `a.png' @ error/png.c/ReadPNGImage/4115"},
        {"cannot read 'a.png': image is 100000 \u00d7 100000 pixels, more than the 2 gigapixel limit",
         "too-large\nwidth=100000\nheight=100000"},
        {"cannot read 'a.png': image is 300000 \u00d7 10 pixels, more than the limit of 262144 pixels per side",
         "too-large\nwidth=300000\nheight=10"},
        {"cannot read 'a.png': image is 40000 \u00d7 30000 pixels, which needs 4.5 GiB of memory; the memory budget is 2.0 GiB",
         "budget\nbudget=2.0 GiB\nwidth=40000\nheight=30000"},
        {"'a.png' needed more than the 512 MiB of memory a conversion may use while converting (600 MiB in use); it was "
         "stopped",
         "budget\nbudget=512 MiB"},
        {"'a.png' took longer than 60 s while converting; it was stopped", "timeout\nseconds=60"},
        {"cannot convert 'a.png': the image library stopped while converting 'a.png' (killed by signal 11)",
         "crashed\nlibrary=killed by signal 11"},
        {"cancelled while converting 'a.png'", "cancelled"},
        {"cannot open a.png: No such file or directory", "open\nlibrary=No such file or directory"},
        {"'a.png' is empty (0 bytes)", "empty"},
        {"'XYZ' is not an output format", "unsupported\nformat=XYZ"},
        {"cannot read 'a.png': neither the file's name nor its content names a format this program reads",
         "unsupported\nformat=PNG"},
        {"cannot write 'out.webp': cannot open out.webp: Permission denied", "write\nformat=XYZ\nlibrary=Permission denied"},
        {"cannot encode WEBP: not enough memory or disk space for an image this large",
         "memory\nlibrary=not enough memory or disk space for an image this large"},
        {"something nobody foresaw", "other\nlibrary=something nobody foresaw"},
        {"cannot read 'a.ico': the icon lists 65535 pictures, more than the 256 an icon may hold",
         "icon-entries\ncount=65535\nlimit=256"},
        {"", ""},
    };
    // "PNG" is passed as the input format and "XYZ" as the output format. The cases show damaged
    // and unsupported reads taking format=PNG, while the write of out.webp takes format=XYZ from
    // the argument, not from the file name. The failing text is streamed so that a mismatch names
    // its case.
    for (const Case& c : cases) EXPECT_EQ(ErrorReason::Of(c.text, "PNG", "XYZ"), c.reason) << c.text;
}

}  // namespace
}  // namespace quill
