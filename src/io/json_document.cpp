#include "io/json_document.h"

#include <charconv>
#include <cstdio>

#include "common/regular_file.h"

namespace vardel {

std::string jsonDocumentText(const JsonDocumentKind& kind,
                             const std::vector<std::pair<std::string_view, std::string>>& members,
                             std::string_view listKey, const std::vector<std::string>& items) {
    std::string s = "{\n  \"format\": " + jsonQuoted(kind.format) + ",\n  \"version\": " + std::to_string(kind.version);
    for (const auto& [key, value] : members) s += ",\n  " + jsonQuoted(key) + ": " + value;
    s += ",\n  " + jsonQuoted(listKey) + ": [";
    for (size_t k = 0; k < items.size(); ++k) s += (k ? ",\n    " : "\n    ") + items[k];
    s += items.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return s;
}

std::optional<JsonValue> parseJsonDocument(std::string_view text, const JsonDocumentKind& kind, std::string& why) {
    std::string error;
    std::optional<JsonValue> doc = parseJson(text, error);
    if (!doc) {
        why = "it is not valid JSON: " + error;
        return std::nullopt;
    }
    const JsonValue* format = doc->kind == JsonValue::Kind::Object ? doc->find("format") : nullptr;
    if (!format || format->kind != JsonValue::Kind::String || format->text != kind.format) {
        why = kind.notThisKind;
        return std::nullopt;
    }
    const JsonValue* version = doc->find("version");
    if (!version || version->asUnsigned() != std::optional<uint64_t>(kind.version)) {
        why = "its version is not " + std::to_string(kind.version);
        return std::nullopt;
    }
    return doc;
}

std::optional<std::string> readJsonDocumentText(const std::string& path, const JsonDocumentKind& kind,
                                                std::string& why) {
    uint64_t size = 0;
    std::FILE* file = openRegularFile(path, size, why);
    if (!file) return std::nullopt;
    if (size > kind.maxBytes) {
        std::fclose(file);
        why = "it is larger than " + std::to_string(kind.maxBytes >> 20) + " MiB";
        return std::nullopt;
    }
    std::string text(static_cast<size_t>(size), '\0');
    const bool read = std::fread(text.data(), 1, text.size(), file) == text.size();
    std::fclose(file);
    if (!read) {
        why = "it could not be read";
        return std::nullopt;
    }
    return text;
}

std::string exactFloatText(float value) {
    char digits[32];
    const auto r = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, r.ptr);
}

std::optional<float> jsonFloat(const JsonValue* v) {
    if (!v || v->kind != JsonValue::Kind::Number) return std::nullopt;
    float f = 0.0f;
    const char* end = v->text.data() + v->text.size();
    const auto r = std::from_chars(v->text.data(), end, f);
    if (r.ec != std::errc() || r.ptr != end) return std::nullopt;
    return f;
}

}  // namespace vardel
