/*
 * Finds the IPTC block among Photoshop image resources, reads the keywords, creators, caption and
 * rights from its application record, and writes them into an XMP packet as Dublin Core
 * properties. Merge drives the path: IptcOf locates resource 0x0404, Read walks the datasets and
 * passes each value through XmlText, and List and Alternative build the RDF containers. A property
 * is added only when the packet does not mention its dc: name yet. The new rdf:Description goes
 * before the packet's last closing RDF tag, or into a new packet when the XMP is empty.
 */
#include "IptcXmp.h"

#include <cstring>
#include <string>

namespace quill {
namespace {

// The IPTC block (resource 0x0404) among Photoshop's resources; empty when there is none.
std::string IptcOf(const std::vector<uint8_t>& data) {
    // Each resource needs at least a 12-byte header, and the walk stops at the first one that does
    // not start with "8BIM".
    for (size_t at = 0; at + 12 <= data.size() && std::memcmp(&data[at], "8BIM", 4) == 0;) {
        const uint16_t id = uint16_t(data[at + 4] << 8 | data[at + 5]);
        // The name is a Pascal string padded to an even size, counting its length byte. An empty
        // name takes (0 + 2) & ~1 = 2 bytes, and a 3-character name takes 4.
        const size_t name = (size_t(data[at + 6]) + 2) & ~size_t(1);
        if (at + 6 + name + 4 > data.size()) break;
        const uint8_t* p = &data[at + 6 + name];
        const size_t length = size_t(p[0]) << 24 | size_t(p[1]) << 16 | size_t(p[2]) << 8 | p[3];
        const size_t from = at + 6 + name + 4;
        // The length is compared with the bytes that remain, so from + length cannot overflow or
        // run past the data.
        if (length > data.size() - from) break;
        if (id == 0x0404) return std::string(reinterpret_cast<const char*>(&data[from]), length);
        // Resource data is padded to an even size: a 5-byte block moves the walk 6 bytes on.
        at = from + length + (length & 1);
    }
    return {};
}

bool ValidUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const uint8_t c = uint8_t(s[i]);
        // The lead byte gives the sequence length: 110xxxxx is 2, 1110xxxx is 3 and 11110xxx is 4.
        // A continuation byte or 11111xxx gives 0, which makes the text invalid.
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (!n || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// Text of a dataset as UTF-8: taken as it is when it is valid UTF-8, else as Latin-1 (IPTC's old
// default), and escaped for XML.
std::string XmlText(const std::string& value) {
    std::string utf8;
    if (ValidUtf8(value)) {
        utf8 = value;
    } else {
        // Each Latin-1 byte of 0x80 or more becomes two UTF-8 bytes, so 0xE9 becomes 0xC3 0xA9.
        for (char ch : value) {
            const uint8_t c = uint8_t(ch);
            if (c < 0x80)
                utf8 += ch;
            else
                utf8 += char(0xC0 | c >> 6), utf8 += char(0x80 | (c & 0x3F));
        }
    }
    std::string out;
    for (char ch : utf8) {
        if (ch == '&')
            out += "&amp;";
        else if (ch == '<')
            out += "&lt;";
        else if (ch == '>')
            out += "&gt;";
        else if (uint8_t(ch) >= 0x20 || ch == '\t' || ch == '\n' || ch == '\r')
            out += ch;
    }
    return out;
}

struct Core {
    std::vector<std::string> keywords, creators;
    std::string caption, rights;
};

// Datasets of the application record (2): keywords 25, creator 80, rights 116, caption 120.
Core Read(const std::string& iptc) {
    Core core;
    // A dataset header is 5 bytes: the 0x1C marker, the record, the dataset number and a
    // big-endian 16-bit length. The walk ends at the first byte that is not 0x1C.
    for (size_t at = 0; at + 5 <= iptc.size() && iptc[at] == 0x1C;) {
        const uint8_t record = uint8_t(iptc[at + 1]), dataset = uint8_t(iptc[at + 2]);
        const size_t length = size_t(uint8_t(iptc[at + 3])) << 8 | uint8_t(iptc[at + 4]);
        if (length & 0x8000 || length > iptc.size() - at - 5) break;  // extended lengths are never text
        const std::string value = XmlText(iptc.substr(at + 5, length));
        at += 5 + length;
        // Values that are empty, including those left empty once XmlText drops their control
        // characters, are skipped. Caption and rights keep their last occurrence, while keywords
        // and creators keep every one in order.
        if (record != 2 || value.empty()) continue;
        if (dataset == 25) core.keywords.push_back(value);
        if (dataset == 80) core.creators.push_back(value);
        if (dataset == 116) core.rights = value;
        if (dataset == 120) core.caption = value;
    }
    return core;
}

// Subjects go in an unordered Bag and creators in an ordered Seq.
std::string List(const char* name, const char* kind, const std::vector<std::string>& items) {
    std::string out = std::string("<dc:") + name + "><rdf:" + kind + ">";
    for (const std::string& item : items) out += "<rdf:li>" + item + "</rdf:li>";
    return out + "</rdf:" + kind + "></dc:" + name + ">";
}

std::string Alternative(const char* name, const std::string& text) {
    return std::string("<dc:") + name + "><rdf:Alt><rdf:li xml:lang=\"x-default\">" + text + "</rdf:li></rdf:Alt></dc:" + name +
        ">";
}

}  // namespace

void IptcXmp::Merge(const std::vector<uint8_t>& photoshop, std::vector<uint8_t>& xmp) {
    const std::string iptc = IptcOf(photoshop);
    if (iptc.empty()) return;
    const Core core = Read(iptc);
    std::string packet(xmp.begin(), xmp.end());
    // This is a plain substring search, so "dc:subject" anywhere in the packet counts as present.
    auto missing = [&](const char* name) { return packet.find(std::string("dc:") + name) == std::string::npos; };
    std::string properties;
    if (!core.keywords.empty() && missing("subject")) properties += List("subject", "Bag", core.keywords);
    if (!core.creators.empty() && missing("creator")) properties += List("creator", "Seq", core.creators);
    if (!core.caption.empty() && missing("description")) properties += Alternative("description", core.caption);
    if (!core.rights.empty() && missing("rights")) properties += Alternative("rights", core.rights);
    if (properties.empty()) return;
    const std::string description =
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" + properties + "</rdf:Description>";
    // The last closing tag is used, so the new description joins the outermost RDF element's end.
    const size_t end = packet.rfind("</rdf:RDF>");
    // An empty packet gets a complete xpacket and xmpmeta wrapper around the new description.
    if (packet.empty()) {
        packet = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
                 "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">" +
            description + "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
    } else if (end != std::string::npos) {
        packet.insert(end, description);
    } else {
        return;  // a packet of another shape is left as it is
    }
    xmp.assign(packet.begin(), packet.end());
}

}  // namespace quill
