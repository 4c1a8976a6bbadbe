/*
 * Declares the pixel stage of the decoder. It keeps references to the caller's range decoder,
 * chance table, transform context and frame list, so all of them must outlive it. A caller uses
 * one of the two public entry points, scanline order or interlaced order, and each returns false
 * with `error` filled on failure. The private helpers split the work by order: MANIAC trees are
 * read first, then pixels are predicted, decoded or filled in outside each frame's shape, with
 * progress checked against a running count.
 */
#pragma once
// Decodes the pixel data of a FLIF stream into frames of transformed planes: the MANIAC trees
// and then either scanline order or the interlaced zoom levels.
#include <string>
#include <vector>

#include "ColorRanges.h"
#include "FlifFrame.h"
#include "ManiacTree.h"
#include "Transform.h"
#include "ImageCodec.h"

namespace quill::flif {

class FlifPixelDecoder {
public:
    // Only the ranges pointer is moved in; every other argument is held by reference or raw
    // pointer.
    FlifPixelDecoder(RangeDecoder& rac, const ChanceTable& table, RangesPtr ranges, const TransformContext& ctx,
                     std::vector<FlifFrame>& frames, CodecProgress* progress)
        : rac_(rac)
        , table_(table)
        , ranges_(std::move(ranges))
        , ctx_(ctx)
        , frames_(frames)
        , progress_(progress) { }

    bool DecodeScanlines(std::string& error);
    bool DecodeInterlaced(int invisiblePredictor, std::string& error);

private:
    bool ReadTrees(std::vector<ManiacTree>& trees, bool interlaced, std::string& error);
    bool Check(int64_t done, int64_t total, std::string& error);
    // Scanline order
    void FillOutsideScanline(int fr, int p, uint32_t r, uint32_t c);
    int DecodePixelScanline(ManiacTree& tree, int fr, int p, uint32_t r, uint32_t c);
    // Interlaced order
    bool Pass(int beginZl, int endZl, std::vector<ManiacTree>& trees, std::string& error);
    bool DecodeLevel(int p, int z, int predictor, ManiacTree& tree, std::string& error);
    void CodeLevelPixel(int fr, int p, int z, uint32_t r, uint32_t c, int predictor, ManiacTree& tree);
    void FillOutsideLevel(int fr, int p, int z, uint32_t r, uint32_t c);
    int PredictLevel(int fr, int p, int z, uint32_t r, uint32_t c, int predictor, int* props, int& lo, int& hi) const;
    int PredictInvisibleLevel(int fr, int p, int z, uint32_t r, uint32_t c) const;
    PropertyRanges LevelRanges(int p) const;
    // True only for frames after the first that have a non-empty begin list in the context.
    bool Shaped(int fr) const { return fr > 0 && !ctx_.begin.empty() && !ctx_.begin[fr].empty(); }

    RangeDecoder& rac_;
    const ChanceTable& table_;
    RangesPtr ranges_;
    const TransformContext& ctx_;
    std::vector<FlifFrame>& frames_;
    CodecProgress* progress_;
    int invisiblePredictor_ = 0;
    int64_t progressDone_ = 0;
    int64_t progressTotal_ = 1;
};

}  // namespace quill::flif
