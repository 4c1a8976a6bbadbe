/*
 * Encodes one pixel buffer as a single-page PDF. SplitPlanes separates interleaved samples into a
 * colour plane and an optional alpha plane, and Deflate compresses each one. Encode then adds
 * objects 1 to 6 to PdfDocument: catalog, page tree, page, content stream, image, and alpha soft
 * mask. PdfDocument records each object's byte offset and emits the cross-reference table and
 * trailer.
 */
#include "PdfWriter.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

namespace quill {
namespace {

// Formats two numbers through a 128-byte buffer; longer text is truncated by snprintf.
std::string Format(const char* fmt, double a, double b) {
    char text[128];
    std::snprintf(text, sizeof text, fmt, a, b);
    return text;
}

// Collects numbered objects and writes the cross-reference table at the end.
class PdfDocument {
public:
    // Offsets are recorded relative to the body start and indexed by object number. Objects may
    // arrive in any order, but a skipped number would keep offset 0.
    void Add(int number, const std::string& dictionary, const std::string* stream = nullptr) {
        if (offsets_.size() <= size_t(number)) offsets_.resize(number + 1);
        offsets_[number] = body_.size();
        body_ += std::to_string(number) + " 0 obj\n" + dictionary;
        if (stream) body_ += "\nstream\n" + *stream + "\nendstream";
        body_ += "\nendobj\n";
    }
    // Each xref entry is exactly 20 bytes, as the format needs: 10 digits, space, 5 digits, space,
    // 'n', space, newline. The 24-byte buffer holds that plus the NUL. Body offsets are shifted by
    // the header length. /Size is the highest object number plus one: objects 1 to 6 give "0 7".
    std::string Finish() {
        std::string header = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
        std::string xref = "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n";
        for (size_t i = 1; i < offsets_.size(); ++i) {
            char line[24];
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets_[i] + header.size());
            xref += line;
        }
        size_t xrefOffset = header.size() + body_.size();
        return header + body_ + xref + "trailer\n<< /Size " + std::to_string(offsets_.size()) + " /Root 1 0 R >>\nstartxref\n" +
            std::to_string(xrefOffset) + "\n%%EOF\n";
    }

private:
    std::string body_;
    std::vector<size_t> offsets_;
};

}  // namespace

// The alpha sample is the last channel of each pixel. 16-bit samples are written high byte first,
// as PDF image data is big-endian. For example, 8-bit RGBA pixel p sends samples 4p to 4p+2 to
// `colour` and 4p+3 to `alpha`.
void PdfWriter::SplitPlanes(const PixelBuffer& image, std::string& colour, std::string& alpha) {
    const size_t bytes = image.BytesPerSample();
    const size_t colourChannels = image.HasAlpha() ? image.channels - 1 : image.channels;
    const size_t pixels = size_t(image.width) * image.height;
    colour.reserve(pixels * colourChannels * bytes);
    if (image.HasAlpha()) alpha.reserve(pixels * bytes);
    auto put = [&](std::string& plane, size_t sampleIndex) {
        if (bytes == 2) {
            uint16_t v = image.Samples16()[sampleIndex];
            plane.push_back(char(v >> 8));
            plane.push_back(char(v & 0xFF));
        } else {
            plane.push_back(char(image.data[sampleIndex]));
        }
    };
    for (size_t p = 0; p < pixels; ++p) {
        for (size_t c = 0; c < colourChannels; ++c) put(colour, p * image.channels + c);
        if (image.HasAlpha()) put(alpha, p * image.channels + colourChannels);
    }
}

// Output is sized by deflateBound, so one buffer holds the whole result. Input is fed in 1 MiB
// chunks only so that progress can be reported and cancelled. The last chunk, or an empty input at
// once, is sent with Z_FINISH. The loop ends when deflate stops returning Z_OK.
bool PdfWriter::Deflate(const std::string& in, std::string& out, CodecProgress* progress, std::string& error) {
    z_stream zs{};
    if (deflateInit(&zs, 6) != Z_OK) {
        error = "cannot start Flate compression";
        return false;
    }
    out.resize(deflateBound(&zs, in.size()));
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    constexpr size_t kChunk = 1 << 20;
    int rc = Z_OK;
    for (size_t pos = 0; rc == Z_OK; pos += kChunk) {
        size_t n = pos < in.size() ? std::min(kChunk, in.size() - pos) : 0;
        // min keeps the input pointer inside the string when `pos` runs past the end.
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + std::min(pos, in.size())));
        zs.avail_in = uInt(n);
        rc = deflate(&zs, pos + n >= in.size() ? Z_FINISH : Z_NO_FLUSH);
        if (progress && !progress->Report("Save/Image", int64_t(std::min(pos + n, in.size())), int64_t(in.size()))) {
            deflateEnd(&zs);
            error = "cancelled";
            return false;
        }
    }
    // Shrinks from the bound to the bytes actually produced.
    out.resize(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) error = "Flate compression failed (zlib code " + std::to_string(rc) + ")";
    return rc == Z_STREAM_END;
}

bool PdfWriter::Encode(const PixelBuffer& image, const EncodeOptions& options, std::string& out, CodecProgress* progress,
                       std::string& error) {
    // Allows 1 to 4 channels and requires the buffer to hold every sample that SplitPlanes will
    // index.
    if (image.width == 0 || image.height == 0 || image.channels < 1 || image.channels > 4 ||
        image.data.size() < image.ByteSize()) {
        error = "PDF: invalid image " + std::to_string(image.width) + "x" + std::to_string(image.height);
        return false;
    }
    std::string colour, alpha, colourZ, alphaZ;
    SplitPlanes(image, colour, alpha);
    if (!Deflate(colour, colourZ, progress, error)) return false;
    if (image.HasAlpha() && !Deflate(alpha, alphaZ, progress, error)) return false;

    // The page is measured in points, 72 per inch. 600 px at 300 ppi gives 144 pt, i.e. 2 inches.
    // Without a density, one pixel equals one point.
    const double ppi = options.densityPpi > 0 ? options.densityPpi : 72.0;
    const double pageW = image.width * 72.0 / ppi, pageH = image.height * 72.0 / ppi;
    const std::string size = "/Width " + std::to_string(image.width) + " /Height " + std::to_string(image.height) +
        " /BitsPerComponent " + std::to_string(image.depth > 8 ? 16 : 8);
    // 1 or 2 channels (grey, grey+alpha) use DeviceGray; 3 or 4 use DeviceRGB.
    const bool grey = image.channels <= 2;
    // The cm matrix scales the image's unit square up to the whole page.
    const std::string content = Format("q %.4f 0 0 %.4f 0 0 cm /Im1 Do Q", pageW, pageH);

    PdfDocument pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Add(3,
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Format("%.4f %.4f", pageW, pageH) +
                "] /Resources << /XObject << /Im1 5 0 R >> >> /Contents 4 0 R >>");
    pdf.Add(4, "<< /Length " + std::to_string(content.size()) + " >>", &content);
    // /SMask 6 0 R makes the alpha plane the image's soft mask. Object 6 exists only when HasAlpha
    // is true, the same test used here.
    pdf.Add(5,
            "<< /Type /XObject /Subtype /Image " + size + (grey ? " /ColorSpace /DeviceGray" : " /ColorSpace /DeviceRGB") +
                (image.HasAlpha() ? " /SMask 6 0 R" : "") + " /Filter /FlateDecode /Length " + std::to_string(colourZ.size()) +
                " >>",
            &colourZ);
    if (image.HasAlpha())
        pdf.Add(6,
                "<< /Type /XObject /Subtype /Image " + size + " /ColorSpace /DeviceGray /Filter /FlateDecode /Length " +
                    std::to_string(alphaZ.size()) + " >>",
                &alphaZ);
    // Appends to `out` rather than replacing what it already holds.
    out += pdf.Finish();
    return true;
}

}  // namespace quill
