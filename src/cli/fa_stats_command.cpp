#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "analysis/fa_statistics.h"
#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "data/fiber_set.h"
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
    if (Outcome o = writePngFile(out, makeFaStatisticsImage(set)); !o.ok()) return fail(o.message);

    const std::vector<std::optional<float>> values = faStatisticsValues(set);
    for (size_t k = 0; k < values.size(); ++k) {
        const std::string what = set.classCount > 0 ? "class " + std::to_string(k) : std::string("all fibers");
        if (values[k])
            std::printf("%s: %.4f\n", what.c_str(), static_cast<double>(*values[k]));
        else
            std::printf("%s: no fibers\n", what.c_str());
    }
    std::printf("%s: %zu bars\n", out.c_str(), values.size());
    return 0;
}

}  // namespace vardel::cli
