/*
 * Renders a statistics table as CSV text row by row and hands the whole text to a writer that
 * replaces the target file.
 */
#include "io/class_statistics_file.h"

#include <cstdio>

#include "io/text_writer.h"
#include "io/tract_profile_file.h"

namespace vardel {
namespace {

// %.7g prints up to 7 significant digits and switches to exponent form for very large or very
// small values.
std::string number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.7g", v);
    return text;
}

}  // namespace

std::string classStatisticsCsv(const ClassStatisticsTable& table) {
    std::string out = "class,name,fibers,mean_length,sd_length,mean_fa,sd_fa,mean_curvature\n";
    for (const ClassStatistics& row : table.rows) {
        const bool any = row.fibers > 0;
        const bool fa = any && table.hasFa;
        // A row without a class id, the row of all fibers, leaves the first field empty.
        out += row.classId ? std::to_string(*row.classId) : std::string();
        out += ',' + csvField(row.name) + ',' + std::to_string(row.fibers);
        out += ',' + (any ? number(row.length.mean) : "") + ',' + (any ? number(row.length.sd) : "");
        out += ',' + (fa ? number(row.fa.mean) : "") + ',' + (fa ? number(row.fa.sd) : "");
        out += ',' + (any ? number(row.curvature.mean) : "") + '\n';
    }
    return out;
}

Outcome writeClassStatisticsCsv(const std::string& path, const ClassStatisticsTable& table) {
    TextWriter out;
    if (Outcome o = out.open(path); !o.ok()) return o;
    out.text(classStatisticsCsv(table));
    return out.finish();
}

}  // namespace vardel
