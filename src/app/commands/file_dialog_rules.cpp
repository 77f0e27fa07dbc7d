#include "app/commands/file_dialog_rules.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace vardel {
namespace {

std::vector<std::string> patternsOf(const FileFilter& filter) {
    std::istringstream in(filter.pattern);
    std::vector<std::string> out;
    for (std::string p; in >> p;) out.push_back(p);
    return out;
}

bool matchesEverything(const std::string& pattern) { return pattern == "*" || pattern == "*.*"; }

bool isFolder(const std::filesystem::path& p) {
    std::error_code error;
    return !p.empty() && std::filesystem::is_directory(p, error);
}

}  // namespace

std::vector<FileFilter> withAllSupportedFilter(const std::vector<FileFilter>& filters) {
    std::vector<std::string> all;
    int kinds = 0;
    for (const FileFilter& f : filters) {
        const std::vector<std::string> patterns = patternsOf(f);
        if (patterns.empty() || std::any_of(patterns.begin(), patterns.end(), matchesEverything)) continue;
        ++kinds;
        for (const std::string& p : patterns)
            if (std::find(all.begin(), all.end(), p) == all.end()) all.push_back(p);
    }
    if (kinds < 2) return filters;
    std::string joined;
    for (const std::string& p : all) joined += (joined.empty() ? "" : " ") + p;
    std::vector<FileFilter> out{{std::string(kAllSupportedFilesText) + " (" + joined + ")", joined}};
    for (const FileFilter& f : filters)
        if (patternsOf(f) != all) out.push_back(f);
    return out;
}

std::string filterExtension(const FileFilter& filter) {
    const std::vector<std::string> patterns = patternsOf(filter);
    if (patterns.empty() || matchesEverything(patterns.front())) return {};
    const std::string& first = patterns.front();
    if (first.rfind("*.", 0) != 0 || first.find_first_of("*?[", 2) != std::string::npos) return {};
    return first.substr(2);
}

std::string dialogStartFolder(const std::string& loadedDataPath, const std::string& lastFolder) {
    if (!loadedDataPath.empty()) {
        const std::filesystem::path folder = std::filesystem::path(loadedDataPath).parent_path();
        if (isFolder(folder)) return folder.string();
    }
    return isFolder(lastFolder) ? lastFolder : std::string();
}

}  // namespace vardel
