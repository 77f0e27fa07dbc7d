#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/outcome.h"

namespace vardel::cli {

// One line of a subject list: `id<TAB>fiber file[<TAB>scalar image]...`.
struct CohortEntry {
    int line = 0;        // 1-based line of the list
    std::string id;
    std::string fibers;  // the path, resolved against the list's folder
    std::string image;   // empty: none
    // Why the line cannot be run (a bad id, a missing field, a repeated id);
    // such a line counts as a failed subject.
    std::optional<std::string> error;
};

// Why `id` cannot name a subject's files, or nothing when it can: an id is
// 1 to 128 letters, digits, '.', '_', '-' or '+', not starting with '.', so
// that OUTDIR/ID.res stays in OUTDIR (no separators, no "..") and is no
// hidden file.
std::optional<std::string> checkSubjectId(const std::string& id);

// Reads a subject list (tab-separated). Blank lines and lines starting with
// '#' are skipped; a first line whose first field is "id", "subject" or
// "participant_id" is a header. Paths that are not absolute are taken
// relative to the list's own folder. `imageColumn` picks the column of the
// scalar image: a 1-based number, or a name of the header; empty means the
// third column where a line has one. Fails only when the list cannot be
// read or the column names nothing; bad lines come back with their error.
Outcome readCohortList(const std::string& path, const std::string& imageColumn, std::vector<CohortEntry>& out);

}  // namespace vardel::cli
