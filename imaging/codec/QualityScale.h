#pragma once
// The 1..100 quality means the same in every lossy output: a format at quality q looks at least
// as good as JPEG at q (butteraugli distance on photos) in as few bytes as its encoder manages
// there. bench/quality-fit.py measures each encoder's own scale against JPEG's and prints the
// points the encoders keep; between two points the setting is interpolated linearly.
#include <algorithm>
#include <cstddef>

namespace quill {

struct QualityPoint {
    int quality;     // 1..100, rising
    double setting;  // the encoder's own value at that quality
};

template <size_t N> double SettingFor(int quality, const QualityPoint (&points)[N]) {
    static_assert(N >= 2);
    quality = std::clamp(quality, points[0].quality, points[N - 1].quality);
    for (size_t i = 1; i < N; ++i) {
        if (quality > points[i].quality) continue;
        const QualityPoint& a = points[i - 1];
        const QualityPoint& b = points[i];
        return a.setting + (b.setting - a.setting) * (quality - a.quality) / double(b.quality - a.quality);
    }
    return points[N - 1].setting;
}

}  // namespace quill
