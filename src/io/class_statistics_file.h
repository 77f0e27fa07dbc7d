#pragma once

#include <string>

#include "analysis/fa_statistics.h"
#include "common/outcome.h"

namespace vardel {

// The class statistics as CSV text: the header
// "class,name,fibers,mean_length,sd_length,mean_fa,sd_fa,mean_curvature"
// and one line per row. Numbers have 7 significant digits (about what the
// fibers' float measures hold); a class without
// fibers has empty measure fields, and so have the FA fields of a table
// without FA values (not 0). The row of all fibers of a set without classes
// has an empty class field. Names holding a comma, quote or line break are
// quoted, their quotes doubled.
std::string classStatisticsCsv(const ClassStatisticsTable& table);

// Writes that text to `path`, aside and renamed over the target, so a
// failed write leaves the old file whole; fails naming the file.
Outcome writeClassStatisticsCsv(const std::string& path, const ClassStatisticsTable& table);

}  // namespace vardel
