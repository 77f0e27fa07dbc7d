/*
 * Runs the split subcommand. It loads one or more fiber files and takes its classes from --labels
 * or, without that, from the input files themselves through loadFiberFilesAsClasses. It then makes
 * the output folder and writes one file per class with exportClassFiles. The format defaults to
 * trk and follows the first input's ending when that is trk, tck or trx; --format overrides both.
 * Fibers left without a class are counted and reported, and the command fails when no class file
 * was written.
 */
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "data/fiber_set.h"
#include "io/class_files.h"
#include "io/fiber_files_as_classes.h"

namespace vardel::cli {

// One tractography file per class, named after the class. Several inputs
// without --labels: each input is its own class, named after its file.
int runSplit(const Args& args) {
    constexpr const char* kUsage = "usage: vardel-cli split IN... [--labels L.res] -o DIR [--format trk|tck|trx]";
    const ParsedArgs parsed = parseArgs(args);
    if (parsed.error) return fail(*parsed.error);
    for (const auto& [key, value] : parsed.options)
        if (key != "labels" && key != "o" && key != "format") return fail("unknown option --" + key + "\n" + kUsage);
    const std::optional<std::string> folder = parsed.get("o");
    if (parsed.positional.empty() || !folder) return fail(kUsage);
    const std::vector<std::string>& inputs = parsed.positional;

    std::string format = "trk";
    // Only the first input's ending counts: "a.tck" gives tck. The strict > means a name that is
    // only ".tck" does not count.
    for (const char* f : {"trk", "tck", "trx"}) {
        const std::string ending = std::string(".") + f;
        const std::string& first = inputs.front();
        if (first.size() > ending.size() && first.compare(first.size() - ending.size(), ending.size(), ending) == 0)
            format = f;
    }
    // An explicit --format wins over the ending, but only trk, tck and trx are accepted.
    if (const auto chosen = parsed.get("format")) {
        if (*chosen != "trk" && *chosen != "tck" && *chosen != "trx")
            return fail("--format is trk, tck or trx, not " + *chosen);
        format = *chosen;
    }

    FiberSet set;
    const std::optional<std::string> labels = parsed.get("labels");
    // A single input with labels goes through loadFiberInput. Otherwise each input becomes a
    // class, and when --labels is given it is read over those classes.
    if (labels && inputs.size() == 1) {
        // One input keeps every kind the other subcommands read (.conf too).
        if (Outcome o = loadFiberInput(set, inputs.front()); !o.ok()) return fail(o.message);
    } else {
        std::vector<std::string> warnings;
        TerminalProgress progress("Loading fibers");
        const Outcome o = loadFiberFilesAsClasses(set, inputs, false, {}, std::nullopt, warnings, {}, &progress);
        printWarnings(warnings);
        if (!o.ok()) return fail(o.message);
    }
    if (labels)
        if (Outcome o = readLabels(*labels, set); !o.ok()) return fail(o.message);

    std::error_code error;
    // The error_code overload does not throw, and an existing folder is not an error.
    std::filesystem::create_directories(*folder, error);
    if (error) return fail("cannot make the folder " + *folder + ": " + error.message());

    std::vector<ClassFile> written;
    std::vector<std::string> dropped;
    const Outcome o = exportClassFiles(set, *folder, "." + format, written, dropped);
    // The files written are listed even when the export then fails, so a partial result can be
    // seen.
    for (const ClassFile& f : written) std::printf("%s: %d fibers\n", f.path.c_str(), f.fibers);
    if (!o.ok()) return fail(o.message);
    for (const std::string& d : dropped) std::fprintf(stderr, "warning: the class files hold no %s\n", d.c_str());
    int unclassified = 0;
    for (size_t i = 0; i < set.fibers.size(); ++i)
        if (i >= set.labels.size() || set.labels[i] < 0) ++unclassified;
    if (unclassified > 0)
        std::fprintf(stderr, "warning: %d fibers have no class and were not written\n", unclassified);
    // Reached only after the warnings are printed, so a run that wrote nothing still shows why.
    if (written.empty()) return fail("no fiber has a class: nothing was written");
    return 0;
}

}  // namespace vardel::cli
