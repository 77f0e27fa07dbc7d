#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "atlas/alignment.h"
#include "atlas/streamline_registration.h"
#include "atlas/transfer.h"
#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "data/fiber_set.h"
#include "io/data_files.h"

namespace vardel::cli {
namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Classifies a target set with the classes of an atlas, as the atlas tab
// does: the atlas is moved by the named buttons in order, then (when asked)
// by the automatic alignment, and its classes are transferred.
int runAtlas(const Args& args) {
    constexpr const char* kUsage =
        "usage: vardel-cli atlas TARGET.data|TARGET.conf --atlas ATLAS.conf|ATLAS.data --atlas-labels ATLAS.res "
        "-o OUT.res [--align OP[,OP...]] [--auto-align]\n"
        "  OP: flip-x|y|z, enlarge-x|y|z, reduce-x|y|z, shift+x|y|z, shift-x|y|z (the buttons, in order)";
    const ParsedArgs parsed = parseArgs(args, {"auto-align"});
    if (parsed.error) return fail(*parsed.error);
    for (const auto& [key, value] : parsed.options)
        if (key != "o" && key != "atlas" && key != "atlas-labels" && key != "align" && key != "auto-align")
            return fail("unknown option --" + key + "\n" + kUsage);
    if (parsed.positional.size() != 1 || !parsed.has("o") || !parsed.has("atlas") || !parsed.has("atlas-labels"))
        return fail(kUsage);

    std::vector<AlignOperation> operations;
    if (const auto list = parsed.get("align")) {
        std::stringstream names(*list);
        std::string name;
        while (std::getline(names, name, ',')) {
            const auto op = alignOperationNamed(name);
            if (!op) return fail("unknown alignment '" + name + "'\n" + kUsage);
            operations.push_back(*op);
        }
    }

    const auto start = std::chrono::steady_clock::now();
    FiberSet target, atlas;
    if (Outcome o = loadFiberInput(target, parsed.positional[0]); !o.ok()) return fail(o.message);
    if (Outcome o = loadFiberInput(atlas, *parsed.get("atlas")); !o.ok()) return fail(o.message);
    if (Outcome o = readLabels(*parsed.get("atlas-labels"), atlas); !o.ok()) return fail(o.message);

    for (const AlignOperation op : operations) applyAlignment(atlas, op);
    if (parsed.has("auto-align")) {
        TerminalProgress progress("auto-align");
        const auto alignStart = std::chrono::steady_clock::now();
        const RegistrationResult r = autoAlignAtlas(target, atlas, progress);
        if (!r.outcome.ok()) return fail(r.outcome.message);
        std::printf("auto-align: mean distance %.4f -> %.4f, %d evaluations, %.2f s\n", r.initialDistance,
                    r.finalDistance, r.evaluations, secondsSince(alignStart));
    }
    std::printf("mean distance after alignment: %.4f\n", meanClosestFiberDistance(target.fibers, atlas.fibers));

    TerminalProgress progress("transfer");
    const auto transferStart = std::chrono::steady_clock::now();
    const AtlasTransferReport report = classifyFromAtlas(target, atlas, progress);
    if (!report.outcome.ok()) return fail(report.outcome.message);
    const double transferSeconds = secondsSince(transferStart);
    int unreached = 0;
    for (const int32_t l : target.labels) unreached += l == -1;
    std::printf("prototypes: %d%s\n", report.prototypeCount,
                report.atlasTableComputed ? " (atlas distance table computed)" : "");
    std::printf("transfer: %d fibers, %d classes, %d unreached, %.2f s\n", target.fiberCount(), target.classCount,
                unreached, transferSeconds);

    const std::string out = *parsed.get("o");
    if (Outcome o = writeResultFile(out, target); !o.ok()) return fail(o.message);
    std::printf("%s written, %.2f s in all\n", out.c_str(), secondsSince(start));
    return 0;
}

}  // namespace vardel::cli
