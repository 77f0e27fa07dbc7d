#include "cli/cohort_subjects.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "cli/cli_support.h"

namespace vardel::cli {
namespace {

constexpr size_t kMaxIdLength = 128;

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) fields.push_back(field);
    if (!line.empty() && line.back() == '\t') fields.emplace_back();
    return fields;
}

bool isHeader(const std::vector<std::string>& fields) {
    return !fields.empty() && (fields[0] == "id" || fields[0] == "subject" || fields[0] == "participant_id");
}

std::string resolved(const std::filesystem::path& folder, const std::string& path) {
    const std::filesystem::path p(path);
    return p.is_absolute() ? path : (folder / p).lexically_normal().string();
}

}  // namespace

std::optional<std::string> checkSubjectId(const std::string& id) {
    if (id.empty()) return std::string("the subject id is empty");
    if (id.size() > kMaxIdLength)
        return "the subject id is longer than " + std::to_string(kMaxIdLength) + " characters";
    if (id[0] == '.') return "the subject id '" + id + "' starts with '.'";
    for (const char c : id) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                             c == '_' || c == '-' || c == '+';
        if (!allowed)
            return "the subject id '" + id +
                   "' holds a character other than letters, digits, '.', '_', '-' and '+'";
    }
    return std::nullopt;
}

Outcome readCohortList(const std::string& path, const std::string& imageColumn, std::vector<CohortEntry>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Outcome::failed("Cannot read the subject list " + path);
    const std::filesystem::path folder = std::filesystem::absolute(path).parent_path();

    std::vector<std::vector<std::string>> lines;
    std::vector<int> numbers;
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.find_first_not_of(" \t") == std::string::npos || text[0] == '#') continue;
        lines.push_back(splitTabs(text));
        numbers.push_back(number);
    }
    if (in.bad()) return Outcome::failed("Cannot read the subject list " + path);

    std::vector<std::string> header;
    size_t first = 0;
    if (!lines.empty() && isHeader(lines[0])) {
        header = lines[0];
        first = 1;
    }
    // 0-based column of the image; empty: the third where there is one.
    std::optional<size_t> column;
    if (!imageColumn.empty()) {
        if (const std::optional<int> n = parseInt(imageColumn)) {
            if (*n < 1) return Outcome::failed("--image-column takes a column number from 1 or a header name");
            column = static_cast<size_t>(*n - 1);
        } else {
            for (size_t k = 0; k < header.size() && !column; ++k)
                if (header[k] == imageColumn) column = k;
            if (!column)
                return Outcome::failed("the subject list " + path + " has no column named '" + imageColumn + "'" +
                                       (header.empty() ? " (it has no header line)" : ""));
        }
        if (*column < 2)
            return Outcome::failed("--image-column names the id or fiber column, not a scalar image");
    }

    std::vector<CohortEntry> entries;
    std::set<std::string> seen;
    for (size_t k = first; k < lines.size(); ++k) {
        const std::vector<std::string>& fields = lines[k];
        CohortEntry e;
        e.line = numbers[k];
        e.id = fields.empty() ? std::string() : fields[0];
        const std::string where = "line " + std::to_string(e.line) + ": ";
        if (const auto bad = checkSubjectId(e.id)) {
            e.error = where + *bad;
        } else if (fields.size() < 2 || fields[1].empty()) {
            e.error = where + "no fiber file after the id (fields are separated by tabs)";
        } else if (!seen.insert(e.id).second) {
            e.error = where + "the subject id '" + e.id + "' appears before";
        } else {
            e.fibers = resolved(folder, fields[1]);
            const size_t c = column.value_or(2);
            if (c < fields.size() && !fields[c].empty())
                e.image = resolved(folder, fields[c]);
            else if (column)
                e.error = where + "no scalar image in column " + std::to_string(c + 1);
        }
        entries.push_back(std::move(e));
    }
    out = std::move(entries);
    return Outcome::done();
}

}  // namespace vardel::cli
