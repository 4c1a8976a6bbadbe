// What outputs keep of the source's metadata, on every writing route, read back with exiftool;
// and outputs that cannot hold a colour profile get sRGB pixels instead of silently wrong ones.
#include <gtest/gtest.h>
#include <jxl/decode.h>
#include <lcms2.h>
#include <libheif/heif.h>
#include <webp/demux.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "ColourSafeOutput.h"
#include "ImageWriter.h"
#include "IccProfiles.h"
#include "ImgConvert.h"
#include "MagickFixtures.h"
#include "MagickSession.h"
#include "MetadataFilter.h"
#include "OutputFormat.h"
#include "ProgressRelay.h"
#include "SampleFolders.h"
#include "TestImages.h"

namespace fs = std::filesystem;
using namespace quill;
using namespace quill::test;

namespace {

// Display P3: the DCI-P3 primaries with a D65 white and the sRGB tone curve, made by lcms2.
std::vector<uint8_t> DisplayP3Profile() {
    // The white point is D65 in xyY, and the three xyY triples are the red, green and blue
    // primaries; luminance 1.0 is a placeholder that only the chromaticities matter for.
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    // lcms2 parametric type 4 is Y = (aX + b)^g for X ≥ d and Y = cX below d, with the array
    // ordered g, a, b, c, d, which here gives the sRGB curve with its linear toe below 0.04045.
    const double parameters[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return norvale::test::RgbProfile(white, primaries, cmsBuildParametricToneCurve(nullptr, 4, parameters));
}

// Embeds `icc` as the image's "icc" profile; ImageMagick keeps its own copy, so the temporary
// StringInfo is destroyed straight after.
void AttachIcc(Image* image, const std::vector<uint8_t>& icc) {
    StringInfo* info = BlobToStringInfo(icc.data(), icc.size());
    SetImageProfile(image, "icc", info);
    DestroyStringInfo(info);
}

// Both the image's and the ImageInfo's filename are set, because ImageMagick picks the coder from
// the file name's extension; a failed write aborts the calling test through ASSERT_TRUE.
void WriteWithMagick(Image* image, const fs::path& path) {
    ImageInfo* info = AcquireImageInfo();
    CopyMagickString(image->filename, path.c_str(), MaxTextExtent);
    CopyMagickString(info->filename, path.c_str(), MaxTextExtent);
    ASSERT_TRUE(WriteImage(info, image)) << path;
    DestroyImageInfo(info);
}

// Runs `command` through the shell and returns everything it printed on stdout; an empty string
// when the pipe cannot be opened or nothing was printed.
std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        // Reads until fread returns 0, so output of any length is gathered in 4096-byte pieces.
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// `command -v` prints a path only when the shell finds the program, so any output means the tool
// is installed.
bool HaveTool(const char* name) { return !Shell(std::string("command -v ") + name + " 2>/dev/null").empty(); }

// Every tag exiftool finds, one "[Group] Name : value" per line.
std::string Tags(const fs::path& file) { return Shell("exiftool -a -G1 -s -q '" + file.string() + "' 2>&1"); }

// What tells where the photo was taken, in any group (EXIF GPS, XMP, IPTC, PNG text).
bool HasLocation(const std::string& tags) {
    // Matches a tag name just after a "[Group]" and before the " :" separator, case-insensitively;
    // for example "[GPS] GPSLatitude : 48" matches by the GPS branch, "[XMP-photoshop] City :
    // Paris" by the City branch, while a value containing "City" does not, since the name must be
    // followed by spaces and a colon.
    static const std::regex kPlace(R"(\] +(\w*GPS\w*|\w*City|Country[\w-]*|[\w-]*Location[\w-]*|Province[\w-]*|State) +:)",
                                   std::regex::icase);
    return std::regex_search(tags, kPlace);
}
// Any group counts, whether EXIF, XMP or another block carries the date.
bool HasDateTaken(const std::string& tags) { return tags.find("DateTimeOriginal") != std::string::npos; }
// Our Display P3 profile, known by its red primary.
bool HasP3(const std::string& tags) { return std::regex_search(tags, std::regex(R"(ChromaticityChannel1 +: 0\.6799)")); }
// Anything of the source's metadata besides its colour profile.
bool HasOtherMetadata(const std::string& tags) {
    // Besides group markers, the list holds the fixture's own title and place names, so a value
    // that survives in an unexpected group is still caught.
    for (const char* mark : {"[ExifIFD]", "[GPS]", "[XMP-", "[IPTC]", "DateTimeOriginal", "Pyramid", "Paris", "Louvre"})
        if (tags.find(mark) != std::string::npos) return true;
    return false;
}

// The "[Group] Name" of every tag that is neither about the file, the colour profile nor a place.
std::set<std::string> DescriptiveTags(const std::string& tags) {
    std::set<std::string> names;
    // Captures the bracketed group and the tag name from each "[Group] Name :" line; the value is
    // ignored.
    static const std::regex kLine(R"((\[[^\]]+\]) +(\S+) +:)");
    for (auto it = std::sregex_iterator(tags.begin(), tags.end(), kLine); it != std::sregex_iterator(); ++it) {
        const std::string group = (*it)[1], name = (*it)[2];
        // File system facts, computed composite tags, ICC profile groups and any place tag are
        // skipped, leaving what a metadata choice short of "colour only" is expected to carry over
        // unchanged.
        if (group == "[System]" || group == "[File]" || group == "[Composite]" || group.rfind("[ICC", 0) == 0 ||
            HasLocation(group + " " + name + " :"))
            continue;
        names.insert(group + " " + name);
    }
    return names;
}

// Builds one pair of phone-like sources per test suite in a shared directory; when exiftool or
// heif-enc is missing, `dir_` stays empty and every test in the suite skips in SetUp.
class MetadataOutputs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        MagickSession::EnsureStarted();
        // Returning before FreshDir is what leaves `dir_` empty and turns the missing tools into
        // skips.
        if (!HaveTool("exiftool") || !HaveTool("heif-enc")) return;
        dir_ = FreshDir("metadata");
        // A photo with a Display P3 profile, GPS position, date taken and place names in XMP and IPTC.
        Image* photo = PhotoLike(96, 64);
        AttachIcc(photo, DisplayP3Profile());
        // plain.jpg holds only the pixels and the P3 profile; the descriptive metadata is added by
        // exiftool in the next step.
        WriteWithMagick(photo, dir_ / "plain.jpg");
        DestroyImage(photo);
        // exiftool -o writes a new file, phone.jpg, from plain.jpg with GPS, date taken, camera,
        // XMP and IPTC tags added, leaving plain.jpg as it was.
        Shell("exiftool -q -o '" + (dir_ / "phone.jpg").string() +
              "' -GPSLatitude=48.8606 -GPSLatitudeRef=N -GPSLongitude=2.3376 -GPSLongitudeRef=E -GPSAltitude=35"
              " '-DateTimeOriginal=2021:09:27 07:13:05' -XMP-exif:GPSLatitude=48.8606N -XMP-photoshop:City=Paris"
              " -XMP-iptcCore:Location=Louvre -IPTC:City=Paris -IPTC:Country-PrimaryLocationName=France -IPTC:Keywords=alpha "
              "-IPTC:Keywords=beta -IPTC:Caption-Abstract=Sunrise -IPTC:By-line=Ann '-IPTC:CopyrightNotice=(c) Ann'"
              " -XMP-dc:Title=Pyramid -Make=Norvale -Model=Phone -LensModel=Wide '" +
              (dir_ / "plain.jpg").string() + "'");
        // The HEIC source is encoded from phone.jpg; whether it still holds the location, date and
        // P3 profile is checked at the start of the first test.
        Shell("heif-enc -q 90 '" + (dir_ / "phone.jpg").string() + "' -o '" + (dir_ / "phone.heic").string() +
              "' >/dev/null 2>&1");
    }
    static void TearDownTestSuite() {
        // Only removed when it was created, so a skipped suite touches nothing on disk.
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    void SetUp() override {
        if (dir_.empty()) GTEST_SKIP() << "exiftool (libimage-exiftool-perl) and heif-enc (libheif-examples) are needed";
    }

    static fs::path dir_;
};
// Static member storage; stays empty until SetUpTestSuite assigns it.
fs::path MetadataOutputs::dir_;

// Writes `source` as `format` with the metadata choice; a resize that no JPEG scale gives sends
// even JPEG to JPEG through ImageMagick instead of the direct path.
std::string Convert(const fs::path& source, const fs::path& output, const char* format, int mode, bool resize) {
    // Each step runs only when all before it succeeded; the first failing step ends the chain and
    // its error text is returned.
    ImgConvert converter;
    // The 96×64 fixture is resized to 90×60 only when `resize` is set.
    const bool ok = converter.ReadImage(source.c_str()) && converter.PostReadStep() && converter.SetFormat(format) &&
        (!resize || converter.Resize(90, 60)) && converter.SetQuality(90, format, 0) && converter.SetMetadataMode(mode) &&
        converter.WriteImage(output.c_str());
    // An empty string means success, so tests can ASSERT_EQ against "" and see the converter's
    // error text on failure.
    return ok ? "" : std::string(converter.GetLastErrorText()) + " ";
}

// Runs every source through every target with each of the three metadata choices and checks
// profile, places, date and the remaining tags against one another.
TEST_F(MetadataOutputs, EachChoiceHoldsOnEveryRouteAndFormat) {
    // Precondition: both sources must carry location, date taken and the P3 profile, or the
    // expectations below would pass vacuously.
    for (const char* source : {"phone.jpg", "phone.heic"}) {
        const std::string sourceTags = Tags(dir_ / source);
        ASSERT_TRUE(HasLocation(sourceTags) && HasDateTaken(sourceTags) && HasP3(sourceTags)) << source << sourceTags;
    }
    struct Target {
        const char* format;
        bool resize;
    };
    // JPG, PNG and WEBP go the direct way unless resized; TIF and PSD always through ImageMagick.
    const Target targets[] = {{"JPG", false},  {"JPG", true},  {"PNG", false}, {"PNG", true},
                              {"WEBP", false}, {"WEBP", true}, {"TIF", false}, {"PSD", false}};
    for (const char* source : {"phone.jpg", "phone.heic"}) {
        for (const Target& t : targets) {
            // Filled by the keep-all pass and read by the no-location pass, which relies on the
            // mode list putting kMetadataKeepAll first.
            std::set<std::string> kept;  // what "keep all" writes, places aside
            for (int mode : {kMetadataKeepAll, kMetadataNoLocation, kMetadataColourOnly}) {
                const std::string what =
                    std::string(source) + " -> " + t.format + (t.resize ? " resized" : "") + ", mode " + std::to_string(mode);
                // File names differ by mode and resize only, so the same files are reused for both
                // sources; removing first keeps a file from an earlier pass from being read as
                // this one's output.
                const fs::path output = dir_ / ("out" + std::to_string(mode) + (t.resize ? "r." : ".") + t.format);
                fs::remove(output);
                ASSERT_EQ(Convert(dir_ / source, output, t.format, mode, t.resize), "") << what;
                const std::string tags = Tags(output);
                // The colour profile is kept under every choice, including "colour only".
                EXPECT_TRUE(HasP3(tags)) << what << "\n" << tags;
                // PSD keeps only the IPTC places, which a HEIF file does not have.
                const bool placesToKeep = !(std::string(source) == "phone.heic" && std::string(t.format) == "PSD");
                // Places must appear exactly when everything is kept and the target can hold the
                // source's place tags.
                EXPECT_EQ(HasLocation(tags), mode == kMetadataKeepAll && placesToKeep) << what << "\n" << tags;
                if (mode == kMetadataKeepAll) {
                    kept = DescriptiveTags(tags);
                    EXPECT_EQ(HasDateTaken(tags), std::string(t.format) != "PSD")
                        << what << ": ImageMagick's PSD coder writes no EXIF\n"
                        << tags;
                } else if (mode == kMetadataNoLocation) {
                    // Under "no location", every descriptive tag that "keep all" wrote must still
                    // be there; DescriptiveTags already leaves places out of both sets.
                    const std::set<std::string> now = DescriptiveTags(tags);
                    for (const std::string& name : kept) EXPECT_TRUE(now.count(name)) << what << ": lost " << name;
                } else {
                    // "Colour only" may leave nothing from the source except the profile.
                    EXPECT_FALSE(HasOtherMetadata(tags)) << what << "\n" << tags;
                }
            }
        }
    }
}

// What the metadata readers of the format's own library find: the names of the blocks there.
std::set<std::string> LibraryBlocks(const std::string& format, const std::string& file) {
    // Handles WebP, HEIF-based and JPEG XL files; for any other format the set is returned empty.
    std::set<std::string> found;
    const auto* data = reinterpret_cast<const uint8_t*>(file.data());
    if (format == "WEBP") {
        WebPData bytes{data, file.size()};
        WebPDemuxer* demux = WebPDemux(&bytes);
        // A file the demuxer cannot parse yields a marker name that no expected block list
        // contains, so every expectation on it fails with a readable message.
        if (!demux) return {"(libwebp refuses the file)"};
        const uint32_t flags = WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS);
        for (auto [id, flag] : {std::pair{"ICCP", ICCP_FLAG}, {"EXIF", EXIF_FLAG}, {"XMP ", XMP_FLAG}}) {
            WebPChunkIterator chunk;
            // A chunk counts only when it is present, non-empty and announced by its flag in the
            // VP8X header, since readers may go by the flags alone; "XMP " keeps its trailing
            // space as a four-character code.
            if (WebPDemuxGetChunk(demux, id, 1, &chunk) && chunk.chunk.size > 0 && (flags & flag)) found.insert(id);
            WebPDemuxReleaseChunkIterator(&chunk);
        }
        WebPDemuxDelete(demux);
    } else if (format == "AVIF" || format == "HEIC") {
        heif_context* ctx = heif_context_alloc();
        heif_image_handle* handle = nullptr;
        // The primary image handle is where Exif and XMP blocks are attached; if reading or
        // finding it fails the set stays empty.
        if (heif_context_read_from_memory_without_copy(ctx, file.data(), file.size(), nullptr).code == heif_error_Ok &&
            heif_context_get_primary_image_handle(ctx, &handle).code == heif_error_Ok) {
            heif_item_id ids[8];
            // At most eight metadata block IDs are fetched; n is how many were written.
            const int n = heif_image_handle_get_list_of_metadata_block_IDs(handle, nullptr, ids, 8);
            for (int i = 0; i < n; ++i) {
                const std::string type = heif_image_handle_get_metadata_type(handle, ids[i]);
                const std::string content = heif_image_handle_get_metadata_content_type(handle, ids[i]);
                // Blocks of type "mime" are reported by content type (XMP as application/rdf+xml),
                // the others by their type such as "Exif"; empty blocks are not counted.
                if (heif_image_handle_get_metadata_size(handle, ids[i]) > 0) found.insert(type == "mime" ? content : type);
            }
            // Any colour profile type other than "not present" is recorded as "ICC".
            if (heif_image_handle_get_color_profile_type(handle) != heif_color_profile_type_not_present) found.insert("ICC");
            heif_image_handle_release(handle);
        }
        heif_context_free(ctx);
    } else if (format == "JXL") {
        JxlDecoder* dec = JxlDecoderCreate(nullptr);
        // Only box events are requested, so ProcessInput returns at each box instead of decoding
        // pixels.
        JxlDecoderSubscribeEvents(dec, JXL_DEC_BOX);
        JxlDecoderSetInput(dec, data, file.size());
        // Closing the input tells the decoder the whole file is already given, so it does not wait
        // for more data.
        JxlDecoderCloseInput(dec);
        // Collects box types until the decoder reports anything other than a box: success, an
        // error or a need for input.
        for (JxlDecoderStatus status; (status = JxlDecoderProcessInput(dec)) == JXL_DEC_BOX;) {
            JxlBoxType type;
            // JXL_TRUE asks for the decompressed type, so a Brotli-compressed box is reported by
            // the type of its contents.
            JxlDecoderGetBoxType(dec, type, JXL_TRUE);
            found.insert(std::string(type, 4));
        }
        JxlDecoderDestroy(dec);
    }
    return found;
}

// Chunk types of a PNG or RIFF (WebP) file, in order.
std::vector<std::string> Chunks(const std::string& file) {
    std::vector<std::string> types;
    // A PNG begins with the byte 0x89 followed by "PNG"; anything else is treated as RIFF.
    const bool png = file.rfind("\x89PNG", 0) == 0;
    auto u32 = [&](size_t at) {
        const auto* p = reinterpret_cast<const uint8_t*>(file.data() + at);
        // PNG stores chunk lengths big-endian, RIFF little-endian.
        return png ? uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3] : uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
    };
    // Starts after PNG's 8-byte signature or RIFF's 12-byte "RIFF", size, "WEBP" header, and stops
    // when fewer than 8 bytes remain for a chunk header.
    for (size_t at = png ? 8 : 12; at + 8 <= file.size();) {
        // PNG puts the length before the type, RIFF puts the type before the size.
        const uint32_t length = u32(at + (png ? 0 : 4));
        types.push_back(file.substr(at + (png ? 4 : 0), 4));
        // Skips the 8-byte header, the data, and then PNG's 4-byte CRC or RIFF's pad byte for odd
        // sizes; a PNG IHDR of length 13 at 8 moves to 33, a RIFF chunk of size 5 advances by 14.
        at += 8 + uint64_t(length) + (png ? 4 : length & 1);
    }
    return types;
}

// Every output of a phone photo, read by exiftool and by the format's own library: the XMP, the
// date taken, the camera and the position are there, the orientation never "unknown", and each
// block where other programs look for it.
TEST_F(MetadataOutputs, OtherProgramsReadTheSourceMetadataInEveryFormat) {
    // The block sets are checked with LibraryBlocks, which reads only WebP, HEIF-based and JPEG XL
    // files, so JPG, PNG and TIF carry empty sets.
    struct Target {
        const char* format;
        bool resize;
        std::set<std::string> blocks;  // what the format's own library finds
    };
    const Target targets[] = {
        {"JPG", false, {}},
        {"JPG", true, {}},
        {"PNG", false, {}},
        {"PNG", true, {}},
        {"TIF", false, {}},
        {"WEBP", false, {"ICCP", "EXIF", "XMP "}},
        {"WEBP", true, {"ICCP", "EXIF", "XMP "}},
        {"AVIF", false, {"Exif", "application/rdf+xml", "ICC"}},
        {"HEIC", false, {"Exif", "application/rdf+xml", "ICC"}},
        {"JXL", false, {"Exif", "xml "}},
    };
    for (const char* source : {"phone.jpg", "phone.heic"}) {
        for (const Target& t : targets) {
            const std::string what = std::string(source) + " -> " + t.format + (t.resize ? " resized" : "");
            // One file name per format and resize, shared by both sources and removed first so a
            // previous pass's file is never read.
            const fs::path output = dir_ / (std::string("read-") + (t.resize ? "r." : ".") + t.format);
            fs::remove(output);
            ASSERT_EQ(Convert(dir_ / source, output, t.format, kMetadataKeepAll, t.resize), "") << what;
            const std::string tags = Tags(output);
            // Title in XMP, date in the Exif directory, camera make in IFD0 and latitude in GPS
            // must each be found in their usual group.
            for (const char* expected : {R"(\[XMP-dc\] +Title +: Pyramid)", R"(\[ExifIFD\] +DateTimeOriginal +: 2021)",
                                         R"(\[IFD0\] +Make +: Norvale)", R"(\[GPS\] +GPSLatitude +: 48)"})
                EXPECT_TRUE(std::regex_search(tags, std::regex(expected))) << what << ": no " << expected << "\n" << tags;
            // The spacing matches exiftool's aligned -s output, so this finds only an Orientation
            // tag whose value reads Unknown.
            EXPECT_EQ(tags.find("Orientation                     : Unknown"), std::string::npos) << what << "\n" << tags;
            // Any exiftool warning about the file's structure fails the test.
            EXPECT_EQ(tags.find("Warning"), std::string::npos) << what << "\n" << tags;
            std::map<std::string, int> iptc;
            // The group may be numbered (IPTC, IPTC2, and so on), and counting by tag name alone
            // means the same dataset written into two IPTC blocks fails.
            static const std::regex kIptc(R"(\[IPTC\d*\] +([\w-]+))");
            for (auto it = std::sregex_iterator(tags.begin(), tags.end(), kIptc); it != std::sregex_iterator(); ++it)
                EXPECT_EQ(++iptc[(*it)[1]], 1) << what << ": IPTC " << (*it)[1] << " twice\n" << tags;
            const std::string file = ReadAll(output);
            for (const std::string& block : t.blocks)
                EXPECT_TRUE(LibraryBlocks(t.format, file).count(block)) << what << ": " << block;
            const std::string format = t.format;
            if (format == "PNG") {
                const std::vector<std::string> chunks = Chunks(file);
                // If there is no eXIf chunk, `exif` is chunks.end(), which is never less than the
                // IDAT position, so this also requires eXIf to be present.
                const auto exif = std::find(chunks.begin(), chunks.end(), "eXIf");
                EXPECT_LT(exif, std::find(chunks.begin(), chunks.end(), "IDAT")) << what << ": eXIf after the image data";
                // A cHRM chunk would state sRGB primaries beside the embedded P3 profile.
                EXPECT_EQ(std::find(chunks.begin(), chunks.end(), "cHRM"), chunks.end())
                    << what << ": sRGB's primaries beside P3";
            } else if (format == "WEBP") {
                // webpinfo is optional; without it only the chunk layout below is checked.
                if (HaveTool("webpinfo")) {
                    const std::string report = Shell("webpinfo '" + output.string() + "' 2>&1");
                    EXPECT_NE(report.find("No error detected"), std::string::npos) << what << "\n" << report;
                    EXPECT_EQ(report.find("Warning"), std::string::npos) << what << "\n" << report;
                }
                const std::vector<std::string> chunks = Chunks(file);
                ASSERT_GE(chunks.size(), 4u) << what;
                // VP8X must be first and ICCP right after it in an extended WebP file, before any
                // image data.
                EXPECT_EQ(chunks[0], "VP8X") << what;
                EXPECT_EQ(chunks[1], "ICCP") << what;
                // Every chunk must be one of the known image, alpha or metadata types.
                for (const std::string& chunk : chunks)
                    EXPECT_TRUE(std::set<std::string>({"VP8X", "ICCP", "VP8 ", "VP8L", "ALPH", "EXIF", "XMP "}).count(chunk))
                        << what << ": chunk '" << chunk << "'";
            } else if (format == "TIF") {
                EXPECT_NE(tags.find("[ExifIFD]"), std::string::npos) << what << "\n" << tags;
                EXPECT_NE(tags.find("[GPS]"), std::string::npos) << what << "\n" << tags;
                // WhitePoint or PrimaryChromaticities in IFD0 would describe sRGB colorimetry
                // beside the P3 profile.
                EXPECT_FALSE(std::regex_search(tags, std::regex(R"(\[IFD0\] +(WhitePoint|PrimaryChromaticities))")))
                    << what << ": sRGB's colorimetry beside a P3 profile\n"
                    << tags;
            }
        }
    }
}

// The IPTC a photographer fills in reaches every output: as IPTC where the format has a block for
// it (JPEG's APP13, PNG's raw profile, TIFF's Photoshop entry), as the XMP equivalents elsewhere,
// beside the XMP the source had.
TEST_F(MetadataOutputs, IptcKeywordsCaptionCreatorAndRightsReachEveryFormat) {
    struct Target {
        const char* format;
        bool resize, asIptc;
    };
    // asIptc picks which pattern list must match: JPG, PNG and TIF keep IPTC datasets, the rest
    // must carry the XMP equivalents.
    const Target targets[] = {{"JPG", false, true},   {"JPG", true, true},    {"PNG", false, true},  {"PNG", true, true},
                              {"TIF", false, true},   {"WEBP", false, false}, {"WEBP", true, false}, {"AVIF", false, false},
                              {"HEIC", false, false}, {"JXL", false, false}};
    const std::vector<const char*> iptc = {R"(\[IPTC\d*\] +Keywords +: alpha, beta)",
                                           R"(\[IPTC\d*\] +Caption-Abstract +: Sunrise)", R"(\[IPTC\d*\] +By-line +: Ann)",
                                           R"(\[IPTC\d*\] +CopyrightNotice +: \(c\) Ann)"};
    // The XMP list also checks the source's own XMP title is kept beside the translated IPTC
    // fields.
    const std::vector<const char*> xmp = {R"(\[XMP-dc\] +Subject +: alpha, beta)", R"(\[XMP-dc\] +Description +: Sunrise)",
                                          R"(\[XMP-dc\] +Creator +: Ann)", R"(\[XMP-dc\] +Rights +: \(c\) Ann)",
                                          R"(\[XMP-dc\] +Title +: Pyramid)"};
    for (const Target& t : targets) {
        const std::string what = std::string("phone.jpg -> ") + t.format + (t.resize ? " resized" : "");
        const fs::path output = dir_ / (std::string("iptc") + (t.resize ? "r." : ".") + t.format);
        fs::remove(output);
        ASSERT_EQ(Convert(dir_ / "phone.jpg", output, t.format, kMetadataKeepAll, t.resize), "") << what;
        const std::string tags = Tags(output);
        // Each pattern must match somewhere in the exiftool output of this target.
        for (const char* expected : t.asIptc ? iptc : xmp)
            EXPECT_TRUE(std::regex_search(tags, std::regex(expected))) << what << ": no " << expected << "\n" << tags;
    }
}

TEST(MetadataFilterTest, ExifLosesItsGpsDirectoryAndNothingElse) {
    // IFD0 (8..50) with Make, the Exif and the GPS pointers; the GPS directory (50..68) points at
    // a latitude (88..112), the Exif directory (68..86) at the date taken (112..132).
    std::vector<uint8_t> exif = {'I', 'I', 42, 0, 8, 0, 0,   0, 3, 0, 0x0F, 0x01, 2,  0, 4, 0, 0, 0, 'C', 'a', 'm', 0, 0x69, 0x87,
                                 4,   0,   1,  0, 0, 0, 68,  0, 0, 0, 0x25, 0x88, 4,  0, 1, 0, 0, 0, 50,  0,   0,   0, 0,    0,
                                 0,   0,   1,  0, 2, 0, 5,   0, 3, 0, 0,    0,    88, 0, 0, 0, 0, 0, 0,   0,   1,   0, 0x03, 0x90,
                                 2,   0,   20, 0, 0, 0, 112, 0, 0, 0, 0,    0,    0,  0};
    // Zero-filled up to offset 88, where the latitude's rationals begin.
    exif.resize(88);
    // Six little-endian 32-bit numbers, three rationals of 8 bytes each, filling 88 to 112.
    for (uint32_t v : {48u, 1u, 51u, 1u, 3876u, 100u})
        for (int i = 0; i < 4; ++i) exif.push_back(uint8_t(v >> (8 * i)));
    // The date string and its terminating zero make 20 bytes, filling 112 to 132.
    for (char c : std::string("2021:09:27 07:13:05")) exif.push_back(uint8_t(c));
    exif.push_back(0);
    std::vector<uint8_t> stripped = exif;
    // The filter edits the block in place and must keep its length, so offsets elsewhere stay
    // valid.
    ASSERT_TRUE(MetadataFilter::StripExifLocation(stripped));
    ASSERT_EQ(stripped.size(), exif.size());
    // Offset 8 holds IFD0's entry count, which drops from three to two.
    EXPECT_EQ(stripped[8], 2) << "two entries left in IFD0";
    // Reads each remaining 12-byte entry's tag as little-endian 16 bits; none may be the GPS
    // pointer 0x8825.
    for (size_t at = 10; at < 10 + 2 * 12; at += 12) EXPECT_NE(stripped[at] | stripped[at + 1] << 8, 0x8825);
    // The GPS directory's bytes are all zeroed rather than left unlinked.
    EXPECT_TRUE(std::all_of(stripped.begin() + 50, stripped.begin() + 68, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(stripped.begin() + 88, stripped.begin() + 112, [](uint8_t b) { return b == 0; }))
        << "the coordinates themselves are blanked";
    EXPECT_TRUE(std::equal(exif.begin() + 10, exif.begin() + 34, stripped.begin() + 10)) << "Make and Exif pointer kept";
    EXPECT_TRUE(std::equal(exif.begin() + 68, exif.begin() + 88, stripped.begin() + 68)) << "Exif directory kept";
    EXPECT_TRUE(std::equal(exif.begin() + 112, exif.end(), stripped.begin() + 112)) << "date kept";

    // Damaged blocks are refused whole (the caller drops them) and never read out of bounds.
    for (size_t cut : {size_t(4), size_t(9), size_t(20), size_t(40)}) {
        std::vector<uint8_t> damaged(exif.begin(), exif.begin() + long(cut));
        EXPECT_FALSE(MetadataFilter::StripExifLocation(damaged)) << cut;
    }
    std::vector<uint8_t> wild = exif;
    // Offset 42 is in the GPS pointer entry's value; with 0xFF there, the directory is
    // unreachable, yet the pointer entry must still go.
    wild[42] = 0xFF;  // GPS directory offset far outside the block: pointer still removed
    EXPECT_TRUE(MetadataFilter::StripExifLocation(wild));
    EXPECT_EQ(wild[8], 2);
}

// A little-endian EXIF block of five directories: IFD0 (camera make, Exif link), IFD1 (the
// thumbnail's), the Exif directory (interoperability link), the interoperability directory and a
// GPS directory (latitude 48 N), linked from the directory named `gpsFrom`.
std::vector<uint8_t> ExifWithGpsFrom(const std::string& gpsFrom) {
    // kCount is the number of directories and sizes the arrays below.
    enum { kIfd0, kIfd1, kExif, kInterop, kGps, kCount };
    const char* names[kCount] = {"IFD0", "IFD1", "ExifIFD", "InteropIFD", "GPS"};
    struct Field {
        uint16_t tag, type;
        uint32_t count, value;
        int linkTo = -1;  // a directory whose offset is the value
    };
    // Each value fits in four bytes and is written inline in its entry; linkTo entries get a
    // directory offset instead.
    std::vector<Field> dirs[kCount] = {
        {{0x010F, 2, 4, 0x006D6143}, {0x8769, 4, 1, 0, kExif}},  // Make "Cam"
        {{0x0103, 3, 1, 6}},
        {{0x9000, 7, 4, 0x30333230}, {0xA005, 4, 1, 0, kInterop}},  // ExifVersion "0230"
        {{0x0001, 2, 4, 0x00383952}},                               // "R98"
        {{0x0000, 1, 4, 0x00000302}, {0x0001, 2, 2, 'N'}, {0x0002, 5, 3, 0}},
    };
    // Only a directory whose name equals `gpsFrom` gets the GPS pointer; "GPS" or an unknown name
    // leaves the GPS directory unlinked.
    for (int d = 0; d < kGps; ++d)
        if (gpsFrom == names[d]) dirs[d].push_back({0x8825, 4, 1, 0, kGps});
    // offsets[d] is where directory d starts; the first follows the 8-byte TIFF header, and each
    // directory takes 2 + 12 per entry + 4 bytes, so IFD0 with Make, the Exif link and a GPS link
    // spans 42 bytes and IFD1 starts at 50.
    uint32_t offsets[kCount + 1] = {8};
    for (int d = 0; d < kCount; ++d) offsets[d + 1] = offsets[d] + 2 + uint32_t(dirs[d].size()) * 12 + 4;
    // Entry 2 is the latitude before sorting, and the GPS tags are already ascending, so the index
    // still holds after the sort.
    dirs[kGps][2].value = offsets[kCount];  // the latitude's three rationals follow the last directory
    std::vector<uint8_t> b = {'I', 'I', 42, 0};
    // Appends `v` little-endian in `bytes` bytes.
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    // First IFD offset in the header.
    put(8, 4);
    for (int d = 0; d < kCount; ++d) {
        // TIFF directories list tags in ascending order; a GPS pointer added to the Exif directory
        // sorts before its other tags.
        std::sort(dirs[d].begin(), dirs[d].end(), [](const Field& x, const Field& y) { return x.tag < y.tag; });
        put(uint32_t(dirs[d].size()), 2);
        for (const Field& f : dirs[d]) {
            put(f.tag, 2), put(f.type, 2), put(f.count, 4);
            // Links are resolved to the offsets computed above, so the layout and the pointers
            // always agree.
            put(f.linkTo >= 0 ? offsets[f.linkTo] : f.value, 4);
        }
        // Only IFD0 links onward, to IFD1, which makes IFD1 the second image's directory; every
        // other directory ends the chain with 0.
        put(d == kIfd0 ? offsets[kIfd1] : 0, 4);
    }
    // The latitude's three rationals, at offsets[kCount].
    for (uint32_t v : {48u, 1u, 51u, 1u, 3876u, 100u}) put(v, 4);
    return b;
}

// exiftool follows a GPS link from any directory: so must the filter.
TEST_F(MetadataOutputs, StripLocationReachesGpsWhereverExifLinksIt) {
    const std::string jpeg = ReadAll(dir_ / "plain.jpg");
    // Inserts an APP1 Exif segment right after the JPEG's 2-byte start marker; the segment length
    // counts its own two length bytes.
    auto withExif = [&](const std::vector<uint8_t>& tiff, const fs::path& path) {
        const std::string payload = std::string("Exif\0\0", 6) + std::string(tiff.begin(), tiff.end());
        const size_t length = payload.size() + 2;
        std::ofstream(path, std::ios::binary)
            << jpeg.substr(0, 2) << "\xFF\xE1" << char(length >> 8) << char(length & 0xFF) << payload << jpeg.substr(2);
    };
    for (const char* from : {"IFD0", "IFD1", "ExifIFD", "InteropIFD"}) {
        std::vector<uint8_t> exif = ExifWithGpsFrom(from);
        const fs::path before = dir_ / (std::string("gps-") + from + ".jpg"),
                       after = dir_ / (std::string("nogps-") + from + ".jpg");
        withExif(exif, before);
        // Confirms exiftool reaches the GPS directory through this link, so the later check is
        // meaningful.
        ASSERT_TRUE(HasLocation(Tags(before))) << from << ": exiftool must see the fixture's GPS\n" << Tags(before);
        // The same bytes are stripped and written to a second file, so only the filter's edit
        // differs between the two.
        ASSERT_TRUE(MetadataFilter::StripExifLocation(exif)) << from;
        withExif(exif, after);
        const std::string tags = Tags(after);
        EXPECT_FALSE(HasLocation(tags)) << from << "\n" << tags;
        // One tag from IFD0, the Exif directory and the interoperability directory each shows that
        // the stripping left the other directories readable.
        for (const char* kept : {"Make", "ExifVersion", "InteropIndex"})
            EXPECT_NE(tags.find(kept), std::string::npos) << from << ": lost " << kept << "\n" << tags;
    }
}

TEST(MetadataFilterTest, XmpLosesPlacesInEitherNotationAndKeepsTheRest) {
    std::string xmp = R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description xmlns:exif="http://ns.adobe.com/exif/1.0/" xmlns:ps="http://ns.adobe.com/photoshop/1.0/"
  xmlns:Iptc4xmpExt="http://iptc.org/std/Iptc4xmpExt/2008-02-29/" xmlns:dc="http://purl.org/dc/elements/1.1/"
  xmlns:drone="http://www.dji.com/drone-dji/1.0/"
  exif:GPSLatitude="48,51.6N" ps:City="Paris" drone:GpsLongitude="2.33" exif:DateTimeOriginal="2021-09-27T07:13:05">
 <exif:GPSLongitude>2,20.2E</exif:GPSLongitude>
 <ps:Country>France</ps:Country>
 <Iptc4xmpExt:LocationShown><rdf:Bag><rdf:li>Louvre</rdf:li></rdf:Bag></Iptc4xmpExt:LocationShown>
 <dc:title><rdf:Alt><rdf:li xml:lang="x-default">Pyramid</rdf:li></rdf:Alt></dc:title>
</rdf:Description></rdf:RDF></x:xmpmeta>
<?xpacket end="w"?>)";
    // The packet mixes attribute and element notation and a custom namespace's GPS attribute;
    // every place value must go while the title, date and packet wrapper stay.
    ASSERT_TRUE(MetadataFilter::StripXmpLocation(xmp));
    for (const char* gone : {"48,51.6N", "Paris", "2.33", "2,20.2E", "France", "Louvre"})
        EXPECT_EQ(xmp.find(gone), std::string::npos) << gone << " in\n" << xmp;
    for (const char* kept : {"Pyramid", "2021-09-27T07:13:05", "<?xpacket begin", "<?xpacket end"})
        EXPECT_NE(xmp.find(kept), std::string::npos) << kept << " in\n" << xmp;

    // Unterminated markup: the filter reports failure instead of returning a partial result.
    std::string broken = "<x:xmpmeta><rdf:RDF exif:GPSLatitude=\"48N\"";
    EXPECT_FALSE(MetadataFilter::StripXmpLocation(broken)) << "the caller drops what it cannot read";
    // An external entity declaration: the filter must accept the text without expanding the
    // entity, so no file contents can appear in the result.
    std::string entities = R"(<!DOCTYPE x [<!ENTITY e SYSTEM "file:///etc/passwd">]><x>&e;</x>)";
    ASSERT_TRUE(MetadataFilter::StripXmpLocation(entities));
    EXPECT_EQ(entities.find("root:"), std::string::npos) << "no outside file is read";
}

TEST(MetadataFilterTest, IptcLosesPlaceDatasetsOnly) {
    // An IPTC dataset: marker 0x1C, record, dataset number, a two-byte big-endian length, then the
    // value.
    auto dataset = [](uint8_t record, uint8_t number, const std::string& value) {
        std::vector<uint8_t> d = {0x1C, record, number, uint8_t(value.size() >> 8), uint8_t(value.size())};
        d.insert(d.end(), value.begin(), value.end());
        return d;
    };
    std::vector<uint8_t> iptc, expected;
    // All in record 2; the third field says whether the dataset must survive, building `expected`
    // alongside the input.
    for (auto [number, value, kept] : {std::tuple{5, "Pyramid", true},
                                       {90, "Paris", false},
                                       {101, "France", false},
                                       {92, "Louvre", false},
                                       {80, "Photographer", true}}) {
        const auto d = dataset(2, uint8_t(number), value);
        iptc.insert(iptc.end(), d.begin(), d.end());
        if (kept) expected.insert(expected.end(), d.begin(), d.end());
    }
    MetadataFilter::StripIptcLocation(iptc);
    EXPECT_EQ(iptc, expected);
    std::vector<uint8_t> truncated = dataset(2, 90, "Paris");
    // Keeps only two bytes of the value while the header promises five, so the block cannot be
    // walked to its end.
    truncated.resize(7);
    MetadataFilter::StripIptcLocation(truncated);
    // A block that cannot be parsed is emptied entirely.
    EXPECT_TRUE(truncated.empty());
}

// The format table says which outputs keep a profile: it must match what the writers do.
TEST(ColourSafeOutputTest, TableMatchesWhatTheWritersEmbed) {
    MagickSession::EnsureStarted();
    const fs::path dir = FreshDir("profile-carriers");
    Image* photo = PhotoLike(40, 30);
    const std::vector<uint8_t> p3 = DisplayP3Profile();
    AttachIcc(photo, p3);
    ProgressRelay relay;
    ImageWriter writer(relay, CodecRegistry::Builtin());
    for (const OutputFormat& format : OutputFormat::All()) {
        // Formats with no ImageMagick coder are written by other encoders and skipped, as are
        // those with nothing to read them back.
        if (format.magick.empty() || format.verifyMagick.empty()) continue;  // our encoders; BRF is not read back
        const fs::path path = dir / ("out." + format.name);
        std::string error;
        ASSERT_TRUE(writer.Write(photo, {format, 90, 0}, path, error)) << format.name << ": " << error;
        // The coder prefix makes ImageMagick read with the named coder rather than guess from the
        // file.
        Image* back = ReadBack(format.magick + ":" + path.string());
        ASSERT_NE(back, nullptr) << format.name;
        const StringInfo* icc = GetImageProfile(back, "icc");
        // A profile must be found in the written file exactly when the table says the format
        // carries one.
        EXPECT_EQ(icc != nullptr, ColourSafeOutput::CarriesProfile(format.name)) << format.name;
        DestroyImageList(back);
    }
    DestroyImage(photo);
    fs::remove_all(dir);
}

TEST(ColourSafeOutputTest, RecognisesSrgbByWhatTheProfileDoes) {
    const std::vector<uint8_t>& srgb = ColourSafeOutput::SrgbProfile();
    const std::vector<uint8_t> p3 = DisplayP3Profile();
    // The module's own sRGB profile must be recognised, P3 and non-profile bytes must not.
    EXPECT_TRUE(ColourSafeOutput::IsSrgb(srgb.data(), srgb.size()));
    EXPECT_FALSE(ColourSafeOutput::IsSrgb(p3.data(), p3.size()));
    const std::string garbage = "not a profile at all";
    EXPECT_FALSE(ColourSafeOutput::IsSrgb(reinterpret_cast<const uint8_t*>(garbage.data()), garbage.size()));
    // When the corpus file is absent, this part is skipped without failing the test.
    const fs::path corpusSrgb = norvale::test::CorpusFile("jpg/rotation_6.jpg");  // "sRGB IEC61966-2-1 black scaled"
    if (fs::exists(corpusSrgb)) {
        Image* image = ReadBack(corpusSrgb);
        ASSERT_NE(image, nullptr);
        const StringInfo* icc = GetImageProfile(image, "icc");
        ASSERT_NE(icc, nullptr);
        EXPECT_TRUE(ColourSafeOutput::IsSrgb(GetStringInfoDatum(icc), GetStringInfoLength(icc)));
        DestroyImage(image);
    }
}

// 8-bit RGB of an image as ImageMagick reads it.
std::vector<uint8_t> Rgb8(Image* image) {
    // Three bytes per pixel, matching the "RGB" map and CharPixel below.
    std::vector<uint8_t> out(image->columns * image->rows * 3);
    ExceptionInfo* exception = AcquireExceptionInfo();
    ExportImagePixels(image, 0, 0, image->columns, image->rows, "RGB", CharPixel, out.data(), exception);
    DestroyExceptionInfo(exception);
    return out;
}

// What the source looks like in sRGB: its 16-bit pixels through lcms2 from its embedded profile.
std::vector<uint8_t> SrgbReference(Image* source) {
    const StringInfo* icc = GetImageProfile(source, "icc");
    // Pixels are taken at 16 bits so the reference loses no precision before the colour transform.
    std::vector<uint16_t> in(source->columns * source->rows * 3), out(in.size());
    ExceptionInfo* exception = AcquireExceptionInfo();
    ExportImagePixels(source, 0, 0, source->columns, source->rows, "RGB", ShortPixel, in.data(), exception);
    DestroyExceptionInfo(exception);
    // Precondition: the source has an "icc" profile; a null here is not handled.
    cmsHPROFILE from = cmsOpenProfileFromMem(GetStringInfoDatum(icc), cmsUInt32Number(GetStringInfoLength(icc)));
    cmsHPROFILE to = cmsCreate_sRGBProfile();
    // The reference uses perceptual intent from the source profile to the lcms2 built-in sRGB
    // profile.
    cmsHTRANSFORM transform = cmsCreateTransform(from, TYPE_RGB_16, to, TYPE_RGB_16, INTENT_PERCEPTUAL, 0);
    cmsDoTransform(transform, in.data(), out.data(), cmsUInt32Number(in.size() / 3));
    cmsDeleteTransform(transform);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
    std::vector<uint8_t> rgb(out.size());
    // Rounds 16 bits down to 8: 65535 becomes (65535 + 128) / 257 = 255, and 32896 becomes 33024 /
    // 257 = 128.
    for (size_t i = 0; i < out.size(); ++i) rgb[i] = uint8_t((out[i] + 128) / 257);
    return rgb;
}

// Mean absolute per-channel difference; `b` must be at least as long as `a`, and an empty `a`
// gives 0/0, a NaN that fails any comparison.
double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size());
}

// Each test gets a fresh directory and removes it afterwards.
class ColourSafeConversion : public ::testing::Test {
protected:
    void SetUp() override {
        MagickSession::EnsureStarted();
        dir_ = FreshDir("colour-safe");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Converts `source` to TGA with every metadata choice (the format alone decides) and
    // compares each result with the sRGB rendering of the pixels our decoders read from it.
    void ExpectTgaLooksLikeSrgb(const fs::path& source, uint32_t width = 0, uint32_t height = 0) {
        // No quality is set; a zero width leaves the size alone, otherwise both sizes are passed
        // to Resize.
        auto convert = [&](const fs::path& output, const char* format, int mode) {
            ImgConvert converter;
            const bool ok = converter.ReadImage(source.c_str()) && converter.PostReadStep() && converter.SetFormat(format) &&
                (width == 0 || converter.Resize(width, height)) && converter.SetMetadataMode(mode) &&
                converter.WriteImage(output.c_str());
            return ok ? std::string() : std::string(converter.GetLastErrorText()) + " ";
        };
        // A 16-bit PNG through the same decoders gives the pixels and profile the TGA outputs must
        // be compared with.
        ASSERT_EQ(convert(dir_ / "decoded.png", "PNG48", kMetadataKeepAll), "");  // PNG keeps the profile
        Image* original = ReadBack(dir_ / "decoded.png");
        ASSERT_NE(original, nullptr);
        ASSERT_NE(GetImageProfile(original, "icc"), nullptr);
        const std::vector<uint8_t> reference = SrgbReference(original);
        const std::vector<uint8_t> untouched = Rgb8(original);
        DestroyImage(original);
        // If the profile barely changed the pixels, a TGA that ignored it would still pass, so the
        // fixture must differ by more than 2 on average.
        ASSERT_GT(MeanDifference(untouched, reference), 2) << "the fixture would not show a dropped profile";
        for (int mode : {kMetadataKeepAll, kMetadataNoLocation, kMetadataColourOnly}) {
            const fs::path output = dir_ / ("out" + std::to_string(mode) + ".tga");
            ASSERT_EQ(convert(output, "TGA", mode), "");
            Image* written = ReadBack(output);
            ASSERT_NE(written, nullptr);
            // Every metadata choice must give pixels near the sRGB rendering and clearly away from
            // the raw, profile-less values.
            EXPECT_LT(MeanDifference(Rgb8(written), reference), 2.0) << source << ", mode " << mode;
            EXPECT_GT(MeanDifference(Rgb8(written), untouched), 2.0) << source << ", mode " << mode;
            DestroyImage(written);
        }
    }

    fs::path dir_;
};

TEST_F(ColourSafeConversion, DisplayP3ToTgaLooksLikeItsSrgbRendering) {
    // PhotoLike's varied colours make the P3-to-sRGB change measurable.
    Image* photo = PhotoLike(120, 90);
    AttachIcc(photo, DisplayP3Profile());
    WriteWithMagick(photo, dir_ / "p3.png");
    DestroyImage(photo);
    ExpectTgaLooksLikeSrgb(dir_ / "p3.png");
}

TEST_F(ColourSafeConversion, PhoneHeicInDisplayP3ToTga) {
    const fs::path heic = norvale::test::CorpusFile("heic/IMG_8565.heic");
    // A missing sample folder skips; a folder present without this file is a failure.
    if (!fs::exists(norvale::test::CorpusDir())) GTEST_SKIP() << "no sample folder";
    ASSERT_TRUE(fs::exists(heic)) << heic;
    // Resized to 300×400 on the way.
    ExpectTgaLooksLikeSrgb(heic, 300, 400);
}

// Sources without a profile, or with an sRGB one, are written exactly as before.
TEST_F(ColourSafeConversion, SrgbAndProfileLessSourcesAreUntouched) {
    struct Case {
        const char* name;
        std::vector<uint8_t> icc;
    };
    // One source with no profile and one tagged with the module's own sRGB profile.
    const Case cases[] = {{"none.png", {}}, {"srgb.png", ColourSafeOutput::SrgbProfile()}};
    for (const Case& c : cases) {
        Image* photo = PhotoLike(64, 48);
        if (!c.icc.empty()) AttachIcc(photo, c.icc);
        WriteWithMagick(photo, dir_ / c.name);
        for (const char* format : {"TGA", "PPM", "PCX"}) {
            const fs::path output = dir_ / (std::string(c.name) + "." + format);
            ImgConvert converter;
            // No PostReadStep and no metadata choice: the default settings are what must leave
            // these sources alone.
            ASSERT_TRUE(converter.ReadImage((dir_ / c.name).c_str()) && converter.SetFormat(format) &&
                        converter.WriteImage(output.c_str()))
                << converter.GetLastErrorText();
            Image* written = ReadBack(output);
            ASSERT_NE(written, nullptr);
            // Written pixels must equal the in-memory photo exactly, so any colour conversion
            // would show.
            EXPECT_EQ(Rgb8(written), Rgb8(photo)) << c.name << " -> " << format;
            DestroyImage(written);
        }
        DestroyImage(photo);
    }
}

}  // namespace
