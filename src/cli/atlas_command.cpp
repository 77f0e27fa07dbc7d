/*
 * Implements the atlas command. It first validates every option: the rejection distance, the
 * dense-table limit and the comma-separated list of alignment buttons. Only then does it load
 * anything, so bad input fails before any file is read. It then loads the target, the atlas and
 * the atlas's labels and hands them to transferAtlasClasses. It prints the alignment, prototype,
 * transfer and rejection figures from the returned run and writes the target's labels to the
 * result file; the final time covers everything from loading onward.
 */
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "atlas/alignment.h"
#include "atlas/streamline_registration.h"
#include "atlas/transfer.h"
#include "cli/atlas_run.h"
#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "data/fiber_set.h"
#include "io/data_files.h"

namespace vardel::cli {
namespace {

// Seconds since start as a double, measured on the steady clock, which changes to the wall-clock
// time do not affect.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Classifies a target set with the classes of an atlas, as the atlas tab
// does: the atlas is moved by the named buttons in order, then (when asked)
// by the automatic alignment, and its classes are transferred.
int runAtlas(const Args& args) {
    constexpr const char* kUsage =
        "usage: vardel-cli atlas FIBERS --atlas FIBERS --atlas-labels ATLAS.res "
        "-o OUT.res [--align OP[,OP...]] [--auto-align [--single-start]] [--reject MM] [--dense-up-to N]\n"
        "  FIBERS: .data, .trk, .tck, .trx or .conf\n"
        "  OP: flip-x|y|z, enlarge-x|y|z, reduce-x|y|z, shift+x|y|z, shift-x|y|z (the buttons, in order)\n"
        "  --auto-align: the atlas moved onto the target, from the best of several starts (as it lies, turned\n"
        "    by 30 degrees either way about each axis, mirrored left-right); --single-start: as it lies only\n"
        "    (faster, for sets already close)\n"
        "  --reject MM: a target fiber farther than MM from every prototype stays unlabelled (-1); the\n"
        "    distance is the mean closest-point distance, averaged over both directions, in the fibers' units\n"
        "    (millimetres)\n"
        "  --dense-up-to N: up to N target fibers the classes spread over the full table of target fibers and\n"
        "    prototypes; above, each fiber takes the class of its nearest prototype (memory linear in the\n"
        "    target). Without it: the full table unless --reject is given or the table would not fit";
    // The two names listed here are the options that appear bare in the usage, unlike every other
    // option of this command.
    const ParsedArgs parsed = parseArgs(args, {"auto-align", "single-start"});
    if (parsed.error) return fail(*parsed.error);
    for (const auto& [key, value] : parsed.options)
        if (key != "o" && key != "atlas" && key != "atlas-labels" && key != "align" && key != "auto-align" &&
            key != "single-start" && key != "reject" && key != "dense-up-to")
            return fail("unknown option --" + key + "\n" + kUsage);
    if (parsed.positional.size() != 1 || !parsed.has("o") || !parsed.has("atlas") || !parsed.has("atlas-labels"))
        return fail(kUsage);
    // --single-start only limits the starts of the automatic alignment, so on its own it would
    // have no effect and is refused.
    if (parsed.has("single-start") && !parsed.has("auto-align")) return fail("--single-start goes with --auto-align");

    AtlasTransferOptions transfer;
    if (const auto text = parsed.get("reject")) {
        // Bad text comes back in error. Empty text parses to no value, which would silently turn
        // rejection off, so it is refused as well.
        const RejectParse r = parseRejectDistance(*text);
        if (r.error) return fail(*r.error);
        if (!r.value) return fail("--reject needs a distance in millimetres >= 0");
        transfer.rejectBeyond = r.value;
    }
    if (const auto text = parsed.get("dense-up-to")) {
        const auto v = parseInt(*text);
        // A parse failure or a negative count fails. 0 is accepted and, by the option's rule,
        // sends any non-empty target to the nearest-prototype path.
        if (!v || *v < 0) return fail("--dense-up-to needs a whole number >= 0, not '" + *text + "'");
        transfer.denseUpTo = *v;
    }

    std::vector<AlignOperation> operations;
    if (const auto list = parsed.get("align")) {
        std::stringstream names(*list);
        std::string name;
        // "flip-x,shift+y" gives two operations, applied to the atlas in that order; the first
        // unknown name fails the command before any file is read.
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
    // The labels go into the atlas set, since its classes are what the transfer spreads to the
    // target.
    if (Outcome o = readLabels(*parsed.get("atlas-labels"), atlas); !o.ok()) return fail(o.message);

    AtlasRunOptions options;
    options.operations = std::move(operations);
    options.autoAlign = parsed.has("auto-align");
    options.singleStart = parsed.has("single-start");
    options.transfer = transfer;
    TerminalProgress alignProgress("auto-align"), transferProgress("transfer");
    const AtlasRun run = transferAtlasClasses(target, atlas, options, alignProgress, transferProgress);
    // Alignment figures print whenever the registration itself succeeded, even if the transfer
    // then fails; a failed registration reaches run.outcome and is reported on the next line.
    if (const auto& r = run.registration; r && r->outcome.ok()) {
        std::printf("auto-align: mean distance %.4f -> %.4f, %d evaluations, %.2f s\n", r->initialDistance,
                    r->finalDistance, r->evaluations, run.alignSeconds);
        if (const auto warning = alignmentWarning(*r)) std::fprintf(stderr, "warning: %s\n", warning->c_str());
    }
    if (!run.outcome.ok()) return fail(run.outcome.message);
    std::printf("mean distance after alignment: %.4f\n", run.distanceAfterAlignment);

    const AtlasTransferReport& report = run.report;
    std::printf("prototypes: %d%s%s\n", report.prototypeCount,
                report.atlasTableComputed ? " (atlas distance table computed)" : "",
                report.prototypesPerClass ? " (found class by class)" : "");
    // unreached excludes the rejected fibers, so each fiber left at -1 is counted either here or
    // in the rejected line, never both.
    std::printf("transfer: %d fibers, %d classes, %d unreached, %.2f s%s\n", target.fiberCount(),
                target.classCount, run.unreached, run.transferSeconds,
                report.nearestPrototypeOnly ? ", each fiber against the prototypes only" : "");
    // Shown only with --reject, since without a rejection distance report.rejected stays at its
    // zero default.
    if (transfer.rejectBeyond)
        std::printf("rejected: %d of %d fibers farther than %g mm from every prototype\n", report.rejected,
                    target.fiberCount(), static_cast<double>(*transfer.rejectBeyond));

    const std::string out = *parsed.get("o");
    if (Outcome o = writeResultFile(out, target); !o.ok()) return fail(o.message);
    std::printf("%s written, %.2f s in all\n", out.c_str(), secondsSince(start));
    return 0;
}

}  // namespace vardel::cli
