#include "cli/graph_choice.h"

#include <cstdio>

#include "analysis/memory_guard.h"

namespace vardel::cli {

bool isGraphOption(const std::string& key) { return key == "graph" || key == "k" || key == "dense-up-to"; }

std::optional<std::string> parseGraphChoice(const ParsedArgs& parsed, GraphChoice& choice) {
    if (const auto mode = parsed.get("graph")) {
        if (*mode == "auto") choice.mode = GraphChoice::Auto;
        else if (*mode == "dense") choice.mode = GraphChoice::Dense;
        else if (*mode == "knn") choice.mode = GraphChoice::Knn;
        else return "--graph is auto, dense or knn, not \"" + *mode + "\"";
    }
    if (const auto k = parsed.get("k")) {
        const auto v = parseInt(*k);
        if (!v || *v < 1) return "--k needs a whole number of 1 or more, not \"" + *k + "\"";
        choice.neighbours = *v;
    }
    if (const auto limit = parsed.get("dense-up-to")) {
        const auto v = parseInt(*limit);
        if (!v || *v < 0) return "--dense-up-to needs a whole number of 0 or more, not \"" + *limit + "\"";
        choice.denseUpTo = *v;
    }
    return std::nullopt;
}

bool useGraph(const GraphChoice& choice, int fiberCount) {
    if (choice.mode != GraphChoice::Auto) return choice.mode == GraphChoice::Knn;
    if (choice.denseUpTo && fiberCount > *choice.denseUpTo) return true;
    // The four tables a distance matrix computation holds at once.
    const Outcome fits = checkTablesFit(fiberCount, 4);
    if (!fits.ok()) std::fprintf(stderr, "note: %s Running on the neighbour graph instead.\n", fits.message.c_str());
    return !fits.ok();
}

Outcome buildGraphFor(const FiberSet& set, const GraphChoice& choice, DistanceMethod method, FiberGraph& graph) {
    KnnGraphOptions options;
    options.neighbours = choice.neighbours;
    options.method = method;
    TerminalProgress progress("neighbour graph");
    const Outcome o = buildKnnGraph(set, options, progress, graph);
    if (o.kind == Outcome::Cancelled) return Outcome::failed("the neighbour graph was not built");
    return o;
}

}  // namespace vardel::cli
