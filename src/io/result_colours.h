#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "selection/class_palette.h"

namespace vardel {

// A result file keeps labels only; the colours of its classes go to a small
// JSON file beside it, NAME.res.json (its "sidecar"):
//
//   {"format": "vardel result classes", "version": 1,
//    "result": {"fibers": N, "labels_fnv1a64": "<16 hex digits>"},
//    "classes": [{"id": 0, "colour": [r, g, b], "name": "AF_L"}, ...]}
//
// Colours are 0..1 floats written so that they read back exactly. "name"
// is there only for a class the user or its file named (a sidecar written
// before names were kept has none); readers ignore members they do not
// know. "result" names the labels the sidecar was written with, so
// a sidecar that does not belong to the result beside it (a save cut short
// between the two renames, a result replaced by another program) is
// recognised and ignored rather than colouring the wrong classes.
struct ClassColour {
    int32_t id = 0;
    Rgb colour{};
    std::string name;  // empty: the class's default name
};

// "NAME.res" -> "NAME.res.json".
std::string classColoursPath(const std::string& resultPath);

// The palette's colours of class ids 0 .. min(classCount, 92) - 1: the ids
// from 92 on share those entries.
std::vector<ClassColour> paletteColours(int32_t classCount);
// The same with the classes' names, and an entry for every named class
// below classCount also beyond the palette (with the colour it is drawn in).
std::vector<ClassColour> paletteColours(int32_t classCount, const std::vector<std::string>& names);
// Sets the palette entries of the given ids (id % 92).
void applyClassColours(const std::vector<ClassColour>& colours);

// The sidecar's text for a result file holding `labels`.
std::string classColoursJson(const std::vector<int32_t>& labels, const std::vector<ClassColour>& colours);
// The colours of a sidecar's text, for a result file holding `labels`;
// empty, with `why` set, when the text is not such a sidecar, holds a
// malformed class, or was written for other labels.
std::optional<std::vector<ClassColour>> parseClassColours(std::string_view text, const std::vector<int32_t>& labels,
                                                          std::string& why);

// Reads the sidecar of the result file at `resultPath`, whose labels are
// `labels`, into the palette, and the class names into `names` when given
// (index = class id; classes without one get an empty entry). No sidecar: nothing changes, no warning. A
// sidecar that cannot be used changes nothing and is described in the
// returned warning; the labels stay loaded all the same.
std::optional<std::string> readClassColours(const std::string& resultPath, const std::vector<int32_t>& labels,
                                            std::vector<std::string>* names = nullptr);

}  // namespace vardel
