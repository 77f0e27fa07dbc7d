#include "data/line_tangents.h"

#include <cmath>

namespace vardel {

void computeLineTangents(const float* xyz, const int32_t* firsts, const int32_t* counts, int n,
                         float* out) {
    for (int i = 0; i < n; ++i) {
        const int32_t f = firsts[i];
        const int32_t c = counts[i];
        float prev[3] = {0.0f, 0.0f, 1.0f};
        for (int32_t j = 0; j < c; ++j) {
            const int32_t back = j == 0 ? f : f + j - 1;
            const int32_t ahead = j == c - 1 ? f + j : f + j + 1;
            const float d[3] = {xyz[3 * ahead] - xyz[3 * back], xyz[3 * ahead + 1] - xyz[3 * back + 1],
                                xyz[3 * ahead + 2] - xyz[3 * back + 2]};
            const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            float* t = out + 3 * static_cast<size_t>(f + j);
            if (len > 0.0f && std::isfinite(len)) {
                const float inv = 1.0f / len;
                t[0] = d[0] * inv;
                t[1] = d[1] * inv;
                t[2] = d[2] * inv;
                prev[0] = t[0];
                prev[1] = t[1];
                prev[2] = t[2];
            } else {
                t[0] = prev[0];
                t[1] = prev[1];
                t[2] = prev[2];
            }
        }
    }
}

}  // namespace vardel
