/*
 * Groups fibers by label and writes one tractogram file per class, each named from a stem that is
 * made unique without regard to case. Stems for all classes are computed before any file is
 * written. Files follow ascending class id, because the map keeps the ids ordered.
 */
#include "io/class_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>

#include "io/text_reader.h"
#include "io/tractogram_fiber_files.h"
#include "io/tractogram_files.h"
#include "selection/class_names.h"

namespace vardel {
namespace {

// Replaces path separators and control bytes so that the stem stays a single name inside the
// folder; a leading dot becomes '_' as well.
std::string safeStem(std::string name) {
    for (char& c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32 || c == 127) c = '_';
    if (!name.empty() && name.front() == '.') name.front() = '_';
    return name;
}

std::string lowered(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

std::vector<std::string> classFileStems(const FiberSet& set, const std::vector<int32_t>& classIds) {
    std::vector<std::string> stems;
    std::set<std::string> taken;
    for (int32_t id : classIds) {
        const std::string base = safeStem(className(set, id));
        std::string stem = base;
        // Example: classes named "Arc", "arc" and "ARC" give "Arc", "arc (2)" and "ARC (3)"; each
        // candidate is checked against the lowered stems taken so far.
        for (int n = 2; taken.count(lowered(stem)); ++n) {
            stem = base;
            stem.append(" (").append(std::to_string(n)).append(")");
        }
        taken.insert(lowered(stem));
        stems.push_back(stem);
    }
    return stems;
}

Outcome exportClassFiles(const FiberSet& set, const std::string& folder, const std::string& extension,
                         std::vector<ClassFile>& written, std::vector<std::string>& dropped) {
    std::map<int32_t, std::vector<int>> members;
    // Only indices present in both arrays are scanned; negative labels mean no class, and those
    // fibers are left out.
    const size_t n = std::min(set.labels.size(), set.fibers.size());
    for (size_t i = 0; i < n; ++i)
        if (set.labels[i] >= 0) members[set.labels[i]].push_back(static_cast<int>(i));
    std::vector<int32_t> ids;
    for (const auto& [id, fibers] : members) ids.push_back(id);
    const std::vector<std::string> stems = classFileStems(set, ids);
    std::set<std::string> droppedKinds;
    for (size_t k = 0; k < ids.size(); ++k) {
        const std::string path = (std::filesystem::path(folder) / (stems[k] + extension)).string();
        std::vector<std::string> lost;
        const std::vector<int>& chosen = members[ids[k]];
        if (Outcome o = writeFibersAsTractogram(path, set, chosen, lost); !o.ok()) {
            std::string message = o.message;
            if (!written.empty())
                message.append("\n")
                    .append(std::to_string(written.size()))
                    .append(" of ")
                    .append(std::to_string(ids.size()))
                    .append(" class files were written before it.");
            return Outcome::failed(message);
        }
        for (std::string& d : lost)
            if (droppedKinds.insert(d).second) dropped.push_back(std::move(d));
        written.push_back({ids[k], path, static_cast<int>(chosen.size())});
    }
    return Outcome::done();
}

}  // namespace vardel
