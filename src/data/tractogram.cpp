#include "data/tractogram.h"

#include <cmath>

namespace vardel {
namespace {

std::optional<std::string> arrayProblem(const NamedArray& a, size_t rows, const char* kind) {
    if (a.components < 1)
        return std::string(kind) + " '" + a.name + "' has " + std::to_string(a.components) + " values per row";
    if (a.bytes.size() != rows * a.rowBytes())
        return std::string(kind) + " '" + a.name + "' holds " + std::to_string(a.bytes.size()) +
               " bytes where " + std::to_string(rows) + " rows of " + std::to_string(a.rowBytes()) +
               " bytes are needed";
    return std::nullopt;
}

// Appends rows [first, first + count) of `from` to `to`.
void appendRows(NamedArray& to, const NamedArray& from, size_t first, size_t count) {
    const size_t width = from.rowBytes();
    const auto begin = from.bytes.begin() + static_cast<std::ptrdiff_t>(first * width);
    to.bytes.insert(to.bytes.end(), begin, begin + static_cast<std::ptrdiff_t>(count * width));
}

NamedArray emptyLike(const NamedArray& a) {
    NamedArray out;
    out.name = a.name;
    out.type = a.type;
    out.components = a.components;
    return out;
}

}  // namespace

std::optional<std::string> tractogramProblem(const Tractogram& t, bool withPositions) {
    if (t.offsets.empty()) return std::string("the streamline offsets are missing");
    if (t.offsets.front() != 0) return std::string("the first streamline does not start at point 0");
    for (size_t i = 1; i < t.offsets.size(); ++i)
        if (t.offsets[i] < t.offsets[i - 1])
            return "streamline " + std::to_string(i - 1) + " ends before it starts";
    const uint64_t points = t.offsets.back();
    if (withPositions) {
        if (t.positions.size() % 3 != 0 || t.positions.size() / 3 != points)
            return "the offsets describe " + std::to_string(points) + " points but " +
                   std::to_string(t.positions.size() / 3) + " are given";
        for (size_t i = 0; i < t.positions.size(); ++i)
            if (!std::isfinite(t.positions[i]))
                return "point " + std::to_string(i / 3) + " has a coordinate that is not a finite number";
    }
    for (const NamedArray& a : t.pointData)
        if (auto p = arrayProblem(a, static_cast<size_t>(points), "per-point array")) return p;
    for (const NamedArray& a : t.streamlineData)
        if (auto p = arrayProblem(a, t.streamlineCount(), "per-streamline array")) return p;
    for (const StreamlineGroup& g : t.groups)
        for (uint32_t m : g.members)
            if (m >= t.streamlineCount())
                return "group '" + g.name + "' names streamline " + std::to_string(m) + " of only " +
                       std::to_string(t.streamlineCount());
    return std::nullopt;
}

Tractogram selectStreamlines(const Tractogram& t, const std::vector<size_t>& chosen) {
    Tractogram out;
    out.space = t.space;
    out.headerFields = t.headerFields;
    out.warnings = t.warnings;
    const bool withPositions = t.positions.size() == 3 * static_cast<size_t>(t.offsets.empty() ? 0 : t.offsets.back());
    size_t total = 0;
    for (size_t s : chosen) total += t.pointsOf(s);
    if (withPositions) out.positions.reserve(3 * total);
    out.offsets.reserve(chosen.size() + 1);
    out.offsets.push_back(0);
    for (const NamedArray& a : t.pointData) {
        out.pointData.push_back(emptyLike(a));
        out.pointData.back().bytes.reserve(total * a.rowBytes());
    }
    for (const NamedArray& a : t.streamlineData) {
        out.streamlineData.push_back(emptyLike(a));
        out.streamlineData.back().bytes.reserve(chosen.size() * a.rowBytes());
    }
    std::vector<int64_t> newIndex(t.streamlineCount(), -1);
    for (size_t k = 0; k < chosen.size(); ++k) {
        const size_t s = chosen[k];
        const size_t first = static_cast<size_t>(t.offsets[s]);
        const size_t count = t.pointsOf(s);
        if (withPositions)
            out.positions.insert(out.positions.end(), t.positions.begin() + static_cast<std::ptrdiff_t>(3 * first),
                                 t.positions.begin() + static_cast<std::ptrdiff_t>(3 * (first + count)));
        out.offsets.push_back(out.offsets.back() + count);
        for (size_t a = 0; a < t.pointData.size(); ++a) appendRows(out.pointData[a], t.pointData[a], first, count);
        for (size_t a = 0; a < t.streamlineData.size(); ++a)
            appendRows(out.streamlineData[a], t.streamlineData[a], s, 1);
        if (newIndex[s] < 0) newIndex[s] = static_cast<int64_t>(k);
    }
    for (const StreamlineGroup& g : t.groups) {
        StreamlineGroup kept{g.name, {}};
        for (uint32_t m : g.members)
            if (newIndex[m] >= 0) kept.members.push_back(static_cast<uint32_t>(newIndex[m]));
        out.groups.push_back(std::move(kept));
    }
    return out;
}

}  // namespace vardel
