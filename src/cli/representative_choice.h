#pragma once

#include <optional>
#include <string>

#include "analysis/representatives.h"
#include "cli/cli_support.h"

namespace vardel::cli {

// Whether an analysis runs on group representatives
// (--representatives-above N, --reduce-threshold MM). Without a number the
// analyses that only know the full tables go to representatives where those
// tables would not fit in memory; propagate and linkage then keep their
// neighbour graph, and go to representatives only above a number given.
struct RepresentativeChoice {
    RepresentativeSettings settings;
    bool limitGiven() const { return settings.above.has_value(); }
};

bool isRepresentativeOption(const std::string& key);
inline constexpr const char* kRepresentativeUsage = "[--representatives-above N] [--reduce-threshold MM]";

// Reads the options; an error text for values that do not parse.
std::optional<std::string> parseRepresentativeChoice(const ParsedArgs& parsed, RepresentativeChoice& choice);

// Groups the set's fibers by the choice's threshold, with a progress line.
Outcome groupFor(const FiberSet& set, const RepresentativeChoice& choice, RepresentativeAnalysis& reps);

// " (ran on R representatives of N fibers)", or nothing without a grouping.
std::string ranOnText(const RepresentativeAnalysis* reps);

}  // namespace vardel::cli
