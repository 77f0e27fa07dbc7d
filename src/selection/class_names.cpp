/*
 * Keeps class names in a vector indexed by class id, where an empty entry stands for the default
 * "Class N". Both writers drop the trailing empty entries, and sameClassNames reads through
 * nameAt, so an empty entry and a missing one compare equal.
 */
#include "selection/class_names.h"

#include <algorithm>
#include <cstdint>

#include "data/fiber_set.h"

namespace vardel {
namespace {

void dropTrailingDefaults(std::vector<std::string>& names) {
    while (!names.empty() && names.back().empty()) names.pop_back();
}

// Returns a reference, so ids past the end get one shared empty string that reads as the default.
const std::string& nameAt(const std::vector<std::string>& names, size_t k) {
    static const std::string none;
    return k < names.size() ? names[k] : none;
}

}  // namespace

std::string defaultClassName(int classId) { return "Class " + std::to_string(classId); }

std::string className(const FiberSet& set, int classId) {
    if (classId >= 0 && static_cast<size_t>(classId) < set.classNames.size() &&
        !set.classNames[static_cast<size_t>(classId)].empty())
        return set.classNames[static_cast<size_t>(classId)];
    return defaultClassName(classId);
}

void renameClass(FiberSet& set, int classId, const std::string& name) {
    if (classId < 0) return;
    // For an all-blank name, first is npos and the result is empty; find_last_not_of then gives
    // npos, and npos + 1 wraps to 0, so the erase keeps it empty.
    const size_t first = name.find_first_not_of(" \t\r\n");
    std::string trimmed = first == std::string::npos ? std::string() : name.substr(first);
    trimmed.erase(trimmed.find_last_not_of(" \t\r\n") + 1);
    // Renaming class 3 to "Class 3" stores an empty entry, which then reads as the default name.
    if (trimmed == defaultClassName(classId)) trimmed.clear();
    const auto k = static_cast<size_t>(classId);
    if (set.classNames.size() <= k) set.classNames.resize(k + 1);
    set.classNames[k] = std::move(trimmed);
    dropTrailingDefaults(set.classNames);
}

bool sameClassNames(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (size_t k = 0; k < std::max(a.size(), b.size()); ++k)
        if (nameAt(a, k) != nameAt(b, k)) return false;
    return true;
}

// A name moves to newId[k] only when it is non-empty and the target is at least 0. For example,
// names {"a", "b", "c"} with newId {0, -1, 1} give {"a", "c"}. Names past the end of newId are
// lost, and if two ids map to one target, the later one wins.
void renumberClassNames(std::vector<std::string>& names, const std::vector<int32_t>& newId) {
    std::vector<std::string> moved;
    for (size_t k = 0; k < names.size() && k < newId.size(); ++k) {
        if (names[k].empty() || newId[k] < 0) continue;
        const auto to = static_cast<size_t>(newId[k]);
        if (moved.size() <= to) moved.resize(to + 1);
        moved[to] = std::move(names[k]);
    }
    names = std::move(moved);
    dropTrailingDefaults(names);
}

}  // namespace vardel
