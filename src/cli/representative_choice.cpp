/*
 * Reads the representative options from the parsed arguments, groups a set's fibers into
 * representatives behind a progress line, and words the note that names the representatives an
 * analysis ran on.
 */
#include "cli/representative_choice.h"

#include <cmath>

namespace vardel::cli {

bool isRepresentativeOption(const std::string& key) {
    return key == "representatives-above" || key == "reduce-threshold";
}

std::optional<std::string> parseRepresentativeChoice(const ParsedArgs& parsed, RepresentativeChoice& choice) {
    if (const auto text = parsed.get("representatives-above")) {
        const auto v = parseInt(*text);
        // Zero is accepted. Since above is only set here, limitGiven stays false when the option
        // is absent.
        if (!v || *v < 0) return "--representatives-above needs a whole number of 0 or more, not \"" + *text + "\"";
        choice.settings.above = *v;
    }
    if (const auto text = parsed.get("reduce-threshold")) {
        const auto v = parseFloat(*text);
        // !(v > 0) also refuses NaN, and isfinite refuses infinity, so only positive finite
        // distances pass.
        if (!v || !(*v > 0.0f) || !std::isfinite(*v))
            return "--reduce-threshold needs a distance in millimetres above 0, not \"" + *text + "\"";
        choice.settings.threshold = *v;
    }
    return std::nullopt;
}

Outcome groupFor(const FiberSet& set, const RepresentativeChoice& choice, RepresentativeAnalysis& reps) {
    TerminalProgress progress("grouping");
    const Outcome o = groupRepresentatives(set, choice.settings.threshold, progress, reps);
    // A cancelled grouping is turned into a failure with its own text, so callers see it as
    // failed.
    if (o.kind == Outcome::Cancelled) return Outcome::failed("the fibers were not grouped");
    return o;
}

std::string ranOnText(const RepresentativeAnalysis* reps) {
    return reps ? " (" + representativesDescription(*reps) + ")" : std::string();
}

}  // namespace vardel::cli
