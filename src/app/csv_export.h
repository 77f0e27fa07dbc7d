#pragma once

#include <QString>
#include <functional>
#include <string>

#include "common/outcome.h"

namespace vardel {

// The "Export CSV" of a window: asks `choosePath` for a file (nothing when
// cancelled), adds ".csv" to a name without an ending and writes the file
// with `write`; a failure is shown in an "Error!" box.
void exportCsvFile(const std::function<QString()>& choosePath,
                   const std::function<Outcome(const std::string& path)>& write);

}  // namespace vardel
