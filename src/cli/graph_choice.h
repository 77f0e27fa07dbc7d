#pragma once

#include <optional>
#include <string>

#include "analysis/fiber_graph.h"
#include "analysis/knn_graph.h"
#include "cli/cli_support.h"

namespace vardel::cli {

// What propagate and linkage run on: the full distance matrix or the
// k-nearest-neighbour graph of the fibers (--graph dense|knn|auto, --k K,
// --dense-up-to N). Auto, the default, takes the matrix while its tables
// fit in memory and the fibers are no more than N, the graph beyond.
struct GraphChoice {
    enum Mode { Auto, Dense, Knn } mode = Auto;
    int neighbours = KnnGraphOptions{}.neighbours;
    std::optional<int> denseUpTo;
};

// The options the choice takes, for the subcommands' option checks.
bool isGraphOption(const std::string& key);
inline constexpr const char* kGraphUsage = "[--graph auto|dense|knn] [--k K] [--dense-up-to N]";

// Reads the options; an error text for values that do not parse.
std::optional<std::string> parseGraphChoice(const ParsedArgs& parsed, GraphChoice& choice);

// Settles auto for `fiberCount` fibers; a choice made for lack of memory
// is named on standard error.
bool useGraph(const GraphChoice& choice, int fiberCount);

// The graph of the set's fibers for the choice, with its progress line.
Outcome buildGraphFor(const FiberSet& set, const GraphChoice& choice, DistanceMethod method, FiberGraph& graph);

}  // namespace vardel::cli
