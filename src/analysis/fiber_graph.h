#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vardel {

// A sparse, symmetric graph over a set's fibers: the distances the dense
// analyses would read from combinedDistances, kept only for the pairs that
// are edges. Row i (neighbours offsets[i] up to offsets[i + 1]) lists the
// neighbours of fiber i in ascending order with the weight of each edge;
// an edge (i, j) appears in row i and in row j with the same weight. A pair
// that is no edge counts as infinitely far.
struct FiberGraph {
    std::vector<int64_t> offsets;  // fiber count + 1 entries
    std::vector<int32_t> neighbours;
    std::vector<float> weights;

    int fiberCount() const { return offsets.empty() ? 0 : static_cast<int>(offsets.size() - 1); }
    size_t edgeEntries() const { return neighbours.size(); }
    std::span<const int32_t> neighboursOf(int i) const {
        return {neighbours.data() + offsets[static_cast<size_t>(i)],
                static_cast<size_t>(offsets[static_cast<size_t>(i) + 1] - offsets[static_cast<size_t>(i)])};
    }
    std::span<const float> weightsOf(int i) const {
        return {weights.data() + offsets[static_cast<size_t>(i)],
                static_cast<size_t>(offsets[static_cast<size_t>(i) + 1] - offsets[static_cast<size_t>(i)])};
    }
};

}  // namespace vardel
