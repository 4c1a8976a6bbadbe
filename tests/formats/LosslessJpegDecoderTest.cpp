// Lossless JPEG (SOF3) files written here by a small encoder of our own, with the segments in
// the orders the standard allows: tables and the restart interval may come before the frame header.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "LosslessJpegDecoder.h"

namespace quill {
namespace {

// Packs values most significant bit first into bytes and writes them with JPEG byte stuffing.
class BitWriter {
public:
    void Put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            acc_ = acc_ << 1 | (value >> i & 1);
            if (++count_ == 8) Emit();
        }
    }
    // Pads the last partial byte with 1 bits, as JPEG entropy data is padded before a marker or
    // the end.
    void Flush() {
        while (count_) Put(1, 1);
    }
    void Marker(uint8_t marker) { out_ += {char(0xFF), char(marker)}; }
    const std::string& Bytes() const { return out_; }

private:
    void Emit() {
        out_.push_back(char(acc_));
        if (acc_ == 0xFF) out_.push_back('\0');  // byte stuffing
        acc_ = 0, count_ = 0;
    }
    std::string out_;
    uint32_t acc_ = 0;
    int count_ = 0;
};

// The length counts its own two bytes but not the marker, e.g. a 6-byte body gives 8.
std::string Segment(uint8_t marker, const std::string& body) {
    const size_t length = body.size() + 2;
    return std::string{char(0xFF), char(marker), char(length >> 8), char(length & 0xFF)} + body;
}

enum class Layout { TablesAfterFrame, TablesBeforeFrame, TablesAndRestartBeforeFrame };

// An 8-bit grey image, predictor 1 (left), one Huffman table in which category c has the 5-bit
// code c. With a restart interval, each row is one interval.
std::string LosslessJpeg(const std::vector<uint8_t>& pixels, uint32_t w, uint32_t h, Layout layout) {
    // Seventeen codes, all 5 bits long, for values 0 to 16; canonical assignment in that order
    // gives category c the code c.
    std::string dht(1, '\0');
    for (int length = 1; length <= 16; ++length) dht.push_back(length == 5 ? 17 : 0);
    for (int c = 0; c <= 16; ++c) dht.push_back(char(c));
    const std::string sof = Segment(0xC3, {8, char(h >> 8), char(h), char(w >> 8), char(w), 1, 1, 0x11, 0});
    const std::string tables = Segment(0xC4, dht);
    const bool restart = layout == Layout::TablesAndRestartBeforeFrame;
    // Each pixel is one unit here, so an interval of w units is exactly one row.
    const std::string dri = restart ? Segment(0xDD, {char(w >> 8), char(w)}) : "";
    std::string file = "\xFF\xD8";
    file += layout == Layout::TablesAfterFrame ? sof + tables : tables + dri + sof;
    file += Segment(0xDA, {1, 1, 0, 1, 0, 0});
    BitWriter bits;
    for (uint32_t y = 0; y < h; ++y) {
        // Markers cycle through RST0 to RST7, so row 1 is preceded by 0xD0 and row 9 by 0xD0
        // again.
        if (restart && y) {
            bits.Flush();
            bits.Marker(uint8_t(0xD0 + (y - 1) % 8));
        }
        for (uint32_t x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            // The first pixel of the image, and with restarts the first pixel of every row, is
            // predicted as 128; otherwise column 0 uses the pixel above.
            int pred = x ? pixels[i - 1] : (y && !restart ? pixels[i - w] : 128);
            const int diff = pixels[i] - pred;
            // The category is the bit length of |diff|: diff -5 gives 3.
            int category = 0;
            while ((1 << category) <= std::abs(diff)) ++category;
            bits.Put(uint32_t(category), 5);
            // A negative diff is written as diff + 2^category - 1, so -5 becomes 2, bits 010.
            if (category) bits.Put(uint32_t(diff >= 0 ? diff : diff + (1 << category) - 1), category);
        }
    }
    bits.Flush();
    return file + bits.Bytes() + "\xFF\xD9";
}

TEST(LosslessJpegDecoder, TablesAndRestartIntervalMayPrecedeTheFrame) {
    const uint32_t w = 5, h = 3;
    // The jumps between 0 and 255 give differences of ±255, category 8, as well as negative
    // values.
    const std::vector<uint8_t> pixels = {0, 255, 7, 7, 128, 200, 3, 90, 91, 255, 1, 2, 250, 0, 64};
    for (Layout layout : {Layout::TablesAfterFrame, Layout::TablesBeforeFrame, Layout::TablesAndRestartBeforeFrame}) {
        const std::string file = LosslessJpeg(pixels, w, h, layout);
        PixelBuffer out;
        std::string error;
        ASSERT_TRUE(
            LosslessJpegDecoder().Decode(reinterpret_cast<const uint8_t*>(file.data()), file.size(), out, nullptr, {}, error))
            << int(layout) << ": " << error;
        EXPECT_EQ(out.width, w);
        EXPECT_EQ(out.height, h);
        EXPECT_EQ(out.channels, 1u);
        EXPECT_EQ(out.data, pixels) << int(layout);
    }
}

}  // namespace
}  // namespace quill
