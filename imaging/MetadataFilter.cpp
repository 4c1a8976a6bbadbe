#include "MetadataFilter.h"

#include <libxml/parser.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace quill {
namespace {

constexpr uint16_t kGpsPointer = 0x8825;
constexpr uint16_t kExifPointer = 0x8769;
constexpr uint16_t kInteropPointer = 0xA005;
constexpr uint16_t kSubIfds = 0x014A;
constexpr uint16_t kMakerNote = 0x927C;
const char kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};

// Reads and writes the numbers of one EXIF (TIFF-structured) block in its own byte order.
class TiffBytes {
public:
    explicit TiffBytes(std::vector<uint8_t>& b)
        : b_(b)
        , little_(b.size() >= 2 && b[0] == 'I') { }
    bool Has(uint64_t at, uint64_t length) const { return at <= b_.size() && length <= b_.size() - at; }
    uint16_t U16(size_t at) const { return little_ ? uint16_t(b_[at] | b_[at + 1] << 8) : uint16_t(b_[at] << 8 | b_[at + 1]); }
    uint32_t U32(size_t at) const {
        return little_ ? uint32_t(U16(at)) | uint32_t(U16(at + 2)) << 16 : uint32_t(U16(at)) << 16 | U16(at + 2);
    }
    void Put16(size_t at, uint16_t v) {
        b_[at] = uint8_t(little_ ? v : v >> 8);
        b_[at + 1] = uint8_t(little_ ? v >> 8 : v);
    }
    void Blank(uint64_t at, uint64_t length) {
        if (at >= b_.size()) return;
        length = std::min<uint64_t>(length, b_.size() - at);
        std::fill_n(b_.begin() + long(at), long(length), uint8_t(0));
    }
    uint8_t* At(size_t at) { return b_.data() + at; }

private:
    std::vector<uint8_t>& b_;
    bool little_;
};

uint64_t TypeSize(uint16_t type) {
    static constexpr uint8_t kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    return type < std::size(kSizes) ? kSizes[type] : 0;
}

// Zeroes a GPS directory and the values it points at, as far as they lie inside the block.
void BlankDirectory(TiffBytes& t, uint32_t at) {
    if (!t.Has(at, 2)) return;
    const uint32_t count = t.U16(at);
    for (uint32_t i = 0; i < count && t.Has(at + 2 + uint64_t(i) * 12, 12); ++i) {
        const size_t entry = at + 2 + size_t(i) * 12;
        const uint64_t length = TypeSize(t.U16(entry + 2)) * t.U32(entry + 4);
        if (length > 4) t.Blank(t.U32(entry + 8), length);
    }
    t.Blank(at, 2 + uint64_t(count) * 12 + 4);
}

// A directory entry that links to a GPS directory: one LONG or IFD value.
bool IsGpsLink(TiffBytes& t, size_t entry) {
    const uint16_t type = t.U16(entry + 2);
    return t.U16(entry) == kGpsPointer && (type == 4 || type == 13) && t.U32(entry + 4) == 1;
}

// Takes every GPS link out of the directory at `ifd` and collects the directories it links to
// (the next one, Exif, interoperability, sub-IFDs and a maker note laid out as a directory).
// False when the directory is malformed.
bool UnlinkGps(TiffBytes& t, uint32_t ifd, std::vector<uint32_t>& linked) {
    if (!t.Has(ifd, 2)) return false;
    uint32_t count = t.U16(ifd);
    if (count == 0 || !t.Has(ifd + 2, uint64_t(count) * 12 + 4)) return false;
    for (uint32_t i = 0; i < count;) {
        const size_t entry = ifd + 2 + size_t(i) * 12;
        if (!IsGpsLink(t, entry)) {
            const uint16_t tag = t.U16(entry), type = t.U16(entry + 2);
            const uint32_t n = t.U32(entry + 4);
            const bool longs = type == 4 || type == 13;
            if ((tag == kExifPointer || tag == kInteropPointer) && longs && n == 1) linked.push_back(t.U32(entry + 8));
            if (tag == kSubIfds && longs && n == 1) linked.push_back(t.U32(entry + 8));
            if (tag == kSubIfds && longs && n > 1 && n <= 64 && t.Has(t.U32(entry + 8), uint64_t(n) * 4))
                for (uint32_t k = 0; k < n; ++k) linked.push_back(t.U32(t.U32(entry + 8) + size_t(k) * 4));
            if (tag == kMakerNote && n > 4) linked.push_back(t.U32(entry + 8));
            ++i;
            continue;
        }
        BlankDirectory(t, t.U32(entry + 8));
        // Later entries and the next-directory offset move up by one entry.
        const size_t tail = (count - i - 1) * 12 + 4;
        std::memmove(t.At(entry), t.At(entry + 12), tail);
        t.Blank(entry + tail, 12);
        t.Put16(ifd, uint16_t(--count));
    }
    linked.push_back(t.U32(ifd + 2 + size_t(count) * 12));
    return true;
}

// Unlinks GPS from `ifd` and from every directory reachable from it, each visited once.
bool StripGpsBelow(TiffBytes& t, uint32_t ifd, std::vector<uint32_t>& seen) {
    constexpr size_t kMostDirectories = 64;  // a loop of links or a hostile block ends here
    if (ifd == 0 || seen.size() >= kMostDirectories || std::find(seen.begin(), seen.end(), ifd) != seen.end()) return true;
    seen.push_back(ifd);
    std::vector<uint32_t> linked;
    if (!UnlinkGps(t, ifd, linked)) return false;
    for (uint32_t next : linked) StripGpsBelow(t, next, seen);  // what is not a directory is left as found
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
        std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

// An XMP property that tells where the image was taken: any GPS value (exif:GPS*, a drone's
// GpsLatitude...) and the place names of the Photoshop and IPTC schemas.
bool IsLocation(const xmlNs* ns, const xmlChar* localName) {
    const std::string_view name = reinterpret_cast<const char*>(localName);
    if (StartsWithNoCase(name, "gps")) return true;
    const std::string_view uri = ns && ns->href ? reinterpret_cast<const char*>(ns->href) : "";
    if (uri == "http://ns.adobe.com/photoshop/1.0/") return name == "City" || name == "State" || name == "Country";
    if (uri == "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/") return name == "Location" || name == "CountryCode";
    if (uri == "http://iptc.org/std/Iptc4xmpExt/2008-02-29/") return name == "LocationCreated" || name == "LocationShown";
    return false;
}

void StripXmpNode(xmlNode* node) {
    for (xmlAttr* attr = node->properties; attr;) {
        xmlAttr* next = attr->next;
        if (IsLocation(attr->ns, attr->name)) xmlRemoveProp(attr);
        attr = next;
    }
    for (xmlNode* child = node->children; child;) {
        xmlNode* next = child->next;
        if (child->type == XML_ELEMENT_NODE) {
            if (IsLocation(child->ns, child->name)) {
                xmlUnlinkNode(child);
                xmlFreeNode(child);
            } else {
                StripXmpNode(child);
            }
        }
        child = next;
    }
}

// IPTC-IIM datasets of the application record (2) that name a place.
bool IsIptcPlace(uint8_t record, uint8_t dataset) {
    static constexpr uint8_t kPlaces[] = {26, 27, 90, 92, 95, 100, 101};  // location code/name, city ... country
    return record == 2 && std::find(std::begin(kPlaces), std::end(kPlaces), dataset) != std::end(kPlaces);
}

// Photoshop's image resources ("8BIM" blocks): the IPTC block is filtered; the EXIF and XMP
// copies Photoshop keeps beside the file's own are dropped.
void StripPhotoshopLocation(std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    size_t at = 0;
    while (at + 12 <= data.size() && std::memcmp(&data[at], "8BIM", 4) == 0) {
        const uint16_t id = uint16_t(data[at + 4] << 8 | data[at + 5]);
        size_t pos = at + 6;
        const size_t nameLength = (size_t(data[pos]) + 2) & ~size_t(1);  // Pascal string, padded to even
        if (pos + nameLength + 4 > data.size()) break;
        pos += nameLength;
        const uint32_t size = uint32_t(data[pos]) << 24 | data[pos + 1] << 16 | data[pos + 2] << 8 | data[pos + 3];
        pos += 4;
        if (size > data.size() - pos) break;
        const size_t end = pos + size + (size & 1);
        if (id == 0x0404) {
            std::vector<uint8_t> iptc(data.begin() + long(pos), data.begin() + long(pos + size));
            MetadataFilter::StripIptcLocation(iptc);
            out.insert(out.end(), data.begin() + long(at), data.begin() + long(pos - 4));
            const uint32_t n = uint32_t(iptc.size());
            out.insert(out.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
            out.insert(out.end(), iptc.begin(), iptc.end());
            if (n & 1) out.push_back(0);
        } else if (id != 0x0422 && id != 0x0424) {
            out.insert(out.end(), data.begin() + long(at), data.begin() + long(std::min(end, data.size())));
        }
        at = end;
    }
    data.swap(out);  // whatever did not parse is dropped
}

std::vector<uint8_t> ProfileBytes(const Image* image, const char* name) {
    const StringInfo* info = GetImageProfile(image, name);
    if (!info) return {};
    const uint8_t* data = GetStringInfoDatum(info);
    return {data, data + GetStringInfoLength(info)};
}

void SetProfileBytes(Image* image, const char* name, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) {
        DeleteImageProfile(image, name);
        return;
    }
    StringInfo* info = BlobToStringInfo(bytes.data(), bytes.size());
    if (!info) return;
    SetImageProfile(image, name, info);
    DestroyStringInfo(info);
}

void StripExifProfile(Image* image) {
    std::vector<uint8_t> exif = ProfileBytes(image, "exif");
    if (exif.empty()) return;
    const bool headed = exif.size() >= 6 && std::memcmp(exif.data(), kExifHeader, 6) == 0;
    std::vector<uint8_t> tiff(exif.begin() + (headed ? 6 : 0), exif.end());
    if (!MetadataFilter::StripExifLocation(tiff)) return SetProfileBytes(image, "exif", {});
    tiff.insert(tiff.begin(), exif.begin(), exif.begin() + (headed ? 6 : 0));
    SetProfileBytes(image, "exif", tiff);
}

void StripXmpProfile(Image* image) {
    std::vector<uint8_t> bytes = ProfileBytes(image, "xmp");
    if (bytes.empty()) return;
    std::string xmp(bytes.begin(), bytes.end());
    if (!MetadataFilter::StripXmpLocation(xmp)) xmp.clear();
    SetProfileBytes(image, "xmp", std::vector<uint8_t>(xmp.begin(), xmp.end()));
}

// Whether a property names a place: GPS values and the place names ImageMagick derives from
// EXIF, XMP ("photoshop:City", "Iptc4xmpCore:Location") and IPTC.
bool IsPlaceProperty(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) c = char(std::tolower(uint8_t(c)));
    if (lower.find("gps") != std::string::npos || lower.find("location") != std::string::npos) return true;
    const std::string_view local = std::string_view(lower).substr(lower.find_last_of(':') + 1);
    for (std::string_view place : {"city", "state", "country", "countrycode", "province-state", "province"})
        if (local == place) return true;
    return false;
}

// Properties that steer the coders rather than describe the picture: kept by every choice.
bool IsTechnicalProperty(std::string_view name) {
    static constexpr std::string_view kPrefixes[] = {"png:",
                                                     "jpeg:",
                                                     "icc:",
                                                     "date:",
                                                     "dds:",
                                                     "psd:",
                                                     "tiff:alpha",
                                                     "tiff:endian",
                                                     "tiff:photometric",
                                                     "tiff:rows-per-strip",
                                                     "tiff:fill-order"};
    for (std::string_view prefix : kPrefixes)
        if (StartsWithNoCase(name, prefix)) return true;
    return false;
}

// Properties some writers store as text (PNG tEXt, MIFF headers, TIFF tags): the places, or
// everything that came from the source's metadata (EXIF and XMP values, comments, labels).
void DeleteProperties(Image* image, QuillMetadataMode mode) {
    std::vector<std::string> doomed;
    ResetImagePropertyIterator(image);
    for (const char* key = GetNextImageProperty(image); key; key = GetNextImageProperty(image)) {
        const std::string_view name = key;
        if (mode == kMetadataColourOnly ? !IsTechnicalProperty(name) : IsPlaceProperty(name)) doomed.emplace_back(name);
    }
    for (const std::string& name : doomed) DeleteImageProperty(image, name.c_str());
}

}  // namespace

bool MetadataFilter::StripExifLocation(std::vector<uint8_t>& exif) {
    if (exif.size() < 8 || !((exif[0] == 'I' && exif[1] == 'I') || (exif[0] == 'M' && exif[1] == 'M'))) return false;
    TiffBytes t(exif);
    // GPS may be linked from any directory a reader follows, not only from the primary one.
    std::vector<uint32_t> seen;
    return StripGpsBelow(t, t.U32(4), seen);
}

bool MetadataFilter::StripXmpLocation(std::string& xmp) {
    // No network, no DTD, no entity expansion: the packet is data from the file.
    xmlDoc* doc = xmlReadMemory(xmp.data(), int(std::min<size_t>(xmp.size(), INT32_MAX)), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) return false;
    for (xmlNode* node = doc->children; node; node = node->next)
        if (node->type == XML_ELEMENT_NODE) StripXmpNode(node);
    xmlBuffer* buffer = xmlBufferCreate();
    xmlSaveCtxt* save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL);
    const bool ok = save && xmlSaveDoc(save, doc) >= 0;
    if (save) xmlSaveClose(save);
    if (ok) xmp.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)), size_t(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    xmlFreeDoc(doc);
    return ok;
}

void MetadataFilter::StripIptcLocation(std::vector<uint8_t>& iptc) {
    std::vector<uint8_t> out;
    size_t at = 0;
    while (at + 5 <= iptc.size() && iptc[at] == 0x1C) {
        uint64_t length = uint64_t(iptc[at + 3]) << 8 | iptc[at + 4];
        size_t header = 5;
        if (length & 0x8000) {  // extended dataset: the next (length & 0x7FFF) bytes hold the length
            const size_t bytes = size_t(length & 0x7FFF);
            if (bytes > 8 || at + 5 + bytes > iptc.size()) break;
            length = 0;
            for (size_t i = 0; i < bytes; ++i) length = length << 8 | iptc[at + 5 + i];
            header += bytes;
        }
        if (length > iptc.size() - at - header) break;
        const size_t end = at + header + size_t(length);
        if (!IsIptcPlace(iptc[at + 1], iptc[at + 2])) out.insert(out.end(), iptc.begin() + long(at), iptc.begin() + long(end));
        at = end;
    }
    iptc.swap(out);  // a malformed tail is dropped with the places it might hold
}

void MetadataFilter::Apply(PixelBuffer& pixels, QuillMetadataMode mode) {
    if (mode == kMetadataColourOnly) {
        pixels.exif.clear();
        pixels.xmp.clear();
        pixels.photoshop.clear();
    } else if (mode == kMetadataNoLocation) {
        if (!pixels.photoshop.empty()) StripPhotoshopLocation(pixels.photoshop);
        if (!pixels.exif.empty() && !StripExifLocation(pixels.exif)) pixels.exif.clear();
        std::string xmp(pixels.xmp.begin(), pixels.xmp.end());
        if (!xmp.empty() && !StripXmpLocation(xmp)) xmp.clear();
        pixels.xmp.assign(xmp.begin(), xmp.end());
    }
}

void MetadataFilter::Apply(Image* image, QuillMetadataMode mode) {
    if (mode == kMetadataKeepAll) return;
    if (mode == kMetadataColourOnly) {
        std::vector<std::string> names;
        ResetImageProfileIterator(image);
        for (const char* name = GetNextImageProfile(image); name; name = GetNextImageProfile(image))
            if (std::strcmp(name, "icc") != 0 && std::strcmp(name, "icm") != 0) names.emplace_back(name);
        for (const std::string& name : names) DeleteImageProfile(image, name.c_str());
    } else {
        StripExifProfile(image);
        StripXmpProfile(image);
        for (const char* name : {"iptc", "8bim"}) {
            std::vector<uint8_t> bytes = ProfileBytes(image, name);
            if (bytes.empty()) continue;
            if (name[0] == 'i')
                StripIptcLocation(bytes);
            else
                StripPhotoshopLocation(bytes);
            SetProfileBytes(image, name, bytes);
        }
    }
    DeleteProperties(image, mode);
}

}  // namespace quill
