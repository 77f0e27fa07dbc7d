#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "analysis/fa_statistics.h"
#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "data/fiber_set.h"
#include "io/class_statistics_file.h"
#include "io/data_files.h"
#include "io/png_file.h"

namespace vardel::cli {

// The FA statistics chart of a set, with the classes of a result file when
// one is given, written as PNG; the values are printed, one line per bar.
int runFaStats(const Args& args) {
    constexpr const char* kUsage = "usage: vardel-cli fa-stats FIBERS [--labels IN.res] -o CHART.png";
    const ParsedArgs parsed = parseArgs(args);
    if (parsed.error) return fail(*parsed.error);
    for (const auto& [key, value] : parsed.options)
        if (key != "o" && key != "labels") return fail("unknown option --" + key + "\n" + kUsage);
    if (parsed.positional.size() != 1 || !parsed.has("o")) return fail(kUsage);
    const std::string out = *parsed.get("o");
    if (out.size() < 4 || out.compare(out.size() - 4, 4, ".png") != 0)
        return fail("the output " + out + " must end in .png");

    FiberSet set;
    if (Outcome o = loadFiberInput(set, parsed.positional[0]); !o.ok()) return fail(o.message);
    if (const auto labels = parsed.get("labels")) {
        if (Outcome o = readLabels(*labels, set); !o.ok()) return fail(o.message);
    }
    const ClassStatisticsTable table = classStatistics(set);
    if (Outcome o = writePngFile(out, makeFaStatisticsImage(table)); !o.ok()) return fail(o.message);

    for (const ClassStatistics& row : table.rows) {
        const std::string what = row.classId ? "class " + std::to_string(*row.classId) : row.name;
        if (row.fibers == 0)
            std::printf("%s: no fibers\n", what.c_str());
        else if (!table.hasFa)
            std::printf("%s: no FA\n", what.c_str());
        else
            std::printf("%s: %.4f\n", what.c_str(), row.fa.mean);
    }
    if (table.hasFa)
        std::printf("%s: %zu bars\n", out.c_str(), table.rows.size());
    else
        std::printf("%s: no FA in this data set\n", out.c_str());
    return 0;
}

// The statistics of every class (or of all fibers) as CSV: the same table
// as the FA Statistics window's "Export CSV".
int runStats(const Args& args) {
    constexpr const char* kUsage = "usage: vardel-cli stats IN [--labels L.res] -o OUT.csv";
    const ParsedArgs parsed = parseArgs(args);
    if (parsed.error) return fail(*parsed.error);
    for (const auto& [key, value] : parsed.options)
        if (key != "o" && key != "labels") return fail("unknown option --" + key + "\n" + kUsage);
    if (parsed.positional.size() != 1 || !parsed.has("o")) return fail(kUsage);
    const std::string out = *parsed.get("o");

    FiberSet set;
    if (Outcome o = loadFiberInput(set, parsed.positional[0]); !o.ok()) return fail(o.message);
    if (const auto labels = parsed.get("labels")) {
        if (Outcome o = readLabels(*labels, set); !o.ok()) return fail(o.message);
    }
    const ClassStatisticsTable table = classStatistics(set);
    if (Outcome o = writeClassStatisticsCsv(out, table); !o.ok()) return fail(o.message);
    std::printf("%s: %zu %s%s\n", out.c_str(), table.rows.size(), table.rows.size() == 1 ? "row" : "rows",
                table.hasFa ? "" : " (no FA in this data set: FA columns empty)");
    return 0;
}

}  // namespace vardel::cli
