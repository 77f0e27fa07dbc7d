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
namespace {

// FIBERS [--labels L.res] -o OUT: the statistics table of the set, with the
// classes of the result file when one is given, and OUT; or, after saying
// why, the exit status in `failed`. An OUT without `ending` (when given) is
// refused before the fibers are read.
std::optional<ClassStatisticsTable> readStatisticsInput(const Args& args, const char* usage, const char* ending,
                                                        std::string& out, int& failed) {
    const auto refuse = [&failed](const std::string& why) {
        failed = fail(why);
        return std::nullopt;
    };
    const ParsedArgs parsed = parseArgs(args);
    if (parsed.error) return refuse(*parsed.error);
    for (const auto& [key, value] : parsed.options)
        if (key != "o" && key != "labels") return refuse("unknown option --" + key + "\n" + usage);
    if (parsed.positional.size() != 1 || !parsed.has("o")) return refuse(usage);
    out = *parsed.get("o");
    if (ending && !out.ends_with(ending))
        return refuse("the output " + out + " must end in " + ending);
    FiberSet set;
    if (Outcome o = loadFiberInput(set, parsed.positional[0]); !o.ok()) return refuse(o.message);
    if (const auto labels = parsed.get("labels"))
        if (Outcome o = readLabels(*labels, set); !o.ok()) return refuse(o.message);
    return classStatistics(set);
}

}  // namespace

// The FA statistics chart of a set, with the classes of a result file when
// one is given, written as PNG; the values are printed, one line per bar.
int runFaStats(const Args& args) {
    constexpr const char* kUsage = "usage: vardel-cli fa-stats FIBERS [--labels IN.res] -o CHART.png";
    std::string out;
    int failed = 0;
    const std::optional<ClassStatisticsTable> read = readStatisticsInput(args, kUsage, ".png", out, failed);
    if (!read) return failed;
    const ClassStatisticsTable& table = *read;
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
    std::string out;
    int failed = 0;
    const std::optional<ClassStatisticsTable> read = readStatisticsInput(args, kUsage, nullptr, out, failed);
    if (!read) return failed;
    const ClassStatisticsTable& table = *read;
    if (Outcome o = writeClassStatisticsCsv(out, table); !o.ok()) return fail(o.message);
    std::printf("%s: %zu %s%s\n", out.c_str(), table.rows.size(), table.rows.size() == 1 ? "row" : "rows",
                table.hasFa ? "" : " (no FA in this data set: FA columns empty)");
    return 0;
}

}  // namespace vardel::cli
