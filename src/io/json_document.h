#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/json_value.h"

namespace vardel {

// One of the program's own small JSON files (region lists, the class
// colours beside a result file). Each is an object that names its kind in
// "format" and "version" and ends in one list:
//
//   {
//     "format": "<format>",
//     "version": <version>,
//     "<member>": <value>,
//     "<list>": [
//       <item>,
//       <item>
//     ]
//   }
struct JsonDocumentKind {
    std::string_view format;
    uint64_t version = 1;
    // Why a text whose "format" is another is refused: "it is not a ...".
    std::string_view notThisKind;
    // A whole number of MiB: a larger file is not of this kind.
    uint64_t maxBytes = 0;
};

// The document's text; `members` are written in order before the list,
// their values as JSON text.
std::string jsonDocumentText(const JsonDocumentKind& kind,
                             const std::vector<std::pair<std::string_view, std::string>>& members,
                             std::string_view listKey, const std::vector<std::string>& items);

// The document of `text` when it is valid JSON, an object, and of `kind`;
// otherwise empty with `why` set.
std::optional<JsonValue> parseJsonDocument(std::string_view text, const JsonDocumentKind& kind, std::string& why);

// The whole text of the regular file at `path` when it holds at most
// kind.maxBytes; otherwise empty with `why` set (the path is not named).
std::optional<std::string> readJsonDocumentText(const std::string& path, const JsonDocumentKind& kind,
                                                std::string& why);

// The shortest text that reads back as exactly `value`.
std::string exactFloatText(float value);

// A number read as a float exactly as written; empty when `v` is absent,
// not a number, or outside float's range.
std::optional<float> jsonFloat(const JsonValue* v);

}  // namespace vardel
