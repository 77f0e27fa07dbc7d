#pragma once

#include <string>
#include <utility>
#include <vector>

#include "render/render_fixtures.h"
#include "selection/selection_gestures.h"
#include "workspace/layout.h"
#include "workspace/workspace.h"

namespace vardel::test {

// A 1000 x 800 window: region 1 (3D) spans client x 0..400, region 2 (2D)
// x 400..1000 and y 0..600. With no pan and zoom 1 the embedding point
// (ex, ey) sits at client pixel (700 + 300 ex, 300 - 300 ey); the pick radius
// is 2.5 pixels.
constexpr int kWindowWidth = 1000;
constexpr int kWindowHeight = 800;

inline int columnOf(float ex) { return static_cast<int>(700.0f + 300.0f * ex); }
inline int rowOf(float ey) { return static_cast<int>(300.0f - 300.0f * ey); }

// `n` straight fibers side by side, fiber i of length i + 1 with mean FA
// 0.1 (i + 1), its embedding point at (0.1 i - 0.5, 0), laid out in the
// window above; nothing selected, everything visible.
inline void prepareWorkspace(Workspace& ws, int n) {
    std::vector<std::vector<Vec3>> lines;
    for (int i = 0; i < n; ++i) {
        const float x = static_cast<float>(i);
        lines.push_back({{x, 0.0f, 0.0f}, {x, static_cast<float>(i + 1), 0.0f}});
    }
    testing::fillSet(ws.leftSet, lines);
    for (int i = 0; i < n; ++i) ws.leftSet.fibers[static_cast<size_t>(i)].meanFA = 0.1f * static_cast<float>(i + 1);
    ws.leftSet.embedding.clear();
    for (int i = 0; i < n; ++i) ws.leftSet.embedding.push_back({0.1f * static_cast<float>(i) - 0.5f, 0.0f});
    computeLayout(ws, kWindowWidth, kWindowHeight);
}

inline std::vector<uint8_t> flags(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

// Hit records as a selection pass returns them: one name per record.
inline PickHits hitsOf(const std::vector<int>& names) {
    PickHits hits;
    hits.count = static_cast<int>(names.size());
    for (int name : names) {
        hits.buffer.push_back(1);
        hits.buffer.push_back(0);
        hits.buffer.push_back(0);
        hits.buffer.push_back(static_cast<uint32_t>(name));
    }
    return hits;
}

// Selection hooks whose 3D pick answers from a function of the window point
// and remembers where it was asked; the status texts are kept in order.
struct FakeSelectionDevices {
    std::vector<std::pair<int, int>> picks;
    std::vector<std::string> statuses;
    std::function<std::vector<int>(int x, int y)> fibersAt = [](int, int) { return std::vector<int>{}; };

    SelectionHooks hooks() {
        SelectionHooks h;
        h.pick3D = [this](const Workspace&, int x, int y) {
            picks.emplace_back(x, y);
            return hitsOf(fibersAt(x, y));
        };
        h.showStatus = [this](const std::string& text) { statuses.push_back(text); };
        return h;
    }
};

}  // namespace vardel::test
