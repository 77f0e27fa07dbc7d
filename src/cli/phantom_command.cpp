#include <array>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>

#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "data/fiber_set.h"
#include "data/phantom.h"
#include "data/whole_brain_phantom.h"
#include "io/data_files.h"
#include "io/tractogram_files.h"

namespace vardel::cli {
namespace {

// "a,b,c" -> three numbers.
std::optional<std::array<double, 3>> parseTriple(const std::string& text) {
    std::array<double, 3> v{};
    std::stringstream in(text);
    std::string part;
    for (int k = 0; k < 3; ++k) {
        if (!std::getline(in, part, ',')) return std::nullopt;
        const std::optional<float> f = parseFloat(part);
        if (!f) return std::nullopt;
        v[static_cast<size_t>(k)] = *f;
    }
    if (std::getline(in, part, ',')) return std::nullopt;
    return v;
}

// The bundles as a result file: each fiber's bundle is its class.
Outcome writeBundleLabels(const std::string& path, const PhantomOptions& options) {
    FiberSet set;
    set.fibers.resize(static_cast<size_t>(options.fibers));
    set.labels.resize(static_cast<size_t>(options.fibers));
    for (int i = 0; i < options.fibers; ++i) set.labels[static_cast<size_t>(i)] = phantomBundleOf(options.layout, i);
    set.classCount = phantomBundleCount(options.layout);
    return writeResultFile(path, set);
}

constexpr const char* kUsage =
    "usage: vardel-cli phantom OUT.data [--fibers N] [--points P] [--seed S] [--layout shapes|grid] "
    "[--rotate DX,DY,DZ] [--scale SX,SY,SZ] [--shift X,Y,Z] [--labels OUT.res]\n"
    "       vardel-cli phantom OUT.trk|OUT.tck|OUT.trx --layout whole-brain [--fibers N] [--points P] [--seed S] "
    "[--bundles B] [--stray FRACTION] [--labels OUT.res]";

// Many bundles and stray curves in a brain-sized space, as a tractography
// file; the labels give each streamline its bundle, -1 to a stray one.
int runWholeBrainPhantom(const ParsedArgs& parsed) {
    const std::string out = parsed.positional[0];
    if (!isTractogramPath(out)) return fail("a whole-brain phantom goes to a .trk, .tck or .trx file, not " + out);
    WholeBrainPhantomOptions options;
    for (const auto& [key, value] : parsed.options) {
        if (key == "layout" || key == "labels") continue;
        if (key == "stray") {
            const auto v = parseFloat(value);
            if (!v || !(*v >= 0.0f && *v <= 1.0f)) return fail("--stray needs a fraction from 0 to 1, not '" + value + "'");
            options.strayFraction = *v;
            continue;
        }
        const std::optional<int> v = parseInt(value);
        if (!v || *v < 0) return fail("--" + key + " needs a whole number >= 0, not '" + value + "'");
        if (key == "fibers") options.streamlines = *v;
        else if (key == "points") options.points = *v;
        else if (key == "seed") options.seed = static_cast<uint32_t>(*v);
        else if (key == "bundles") options.bundles = *v;
        else return fail("unknown option --" + key + " for the whole-brain layout\n" + kUsage);
    }
    WholeBrainPhantom phantom;
    if (!makeWholeBrainPhantom(options, phantom))
        return fail("a whole-brain phantom needs 2 or more points per streamline and a bundle unless --stray is 1");
    if (Outcome o = writeTractogramFile(out, phantom.tractogram); !o.ok()) return fail(o.message);
    std::printf("wrote %d streamlines to %s\n", options.streamlines, out.c_str());
    if (const auto labels = parsed.get("labels")) {
        if (Outcome o = writeResultFile(*labels, phantom.bundleOf, phantom.bundleCount); !o.ok()) return fail(o.message);
        std::printf("wrote their %d bundles to %s (-1: stray)\n", phantom.bundleCount, labels->c_str());
    }
    return 0;
}

}  // namespace

int runPhantom(const Args& args) {
    const ParsedArgs parsed = parseArgs(args);
    if (parsed.error) return fail(*parsed.error);
    if (parsed.positional.size() != 1) return fail(kUsage);
    if (parsed.get("layout") == std::optional<std::string>("whole-brain")) return runWholeBrainPhantom(parsed);
    PhantomOptions options;
    std::optional<std::string> labels;
    for (const auto& [key, value] : parsed.options) {
        if (key == "rotate" || key == "scale" || key == "shift") {
            const auto triple = parseTriple(value);
            if (!triple) return fail("--" + key + " needs three numbers separated by commas, not '" + value + "'");
            (key == "rotate" ? options.rotateDegrees : key == "scale" ? options.scale : options.shift) = *triple;
            continue;
        }
        if (key == "labels") {
            labels = value;
            continue;
        }
        if (key == "layout") {
            if (value != "shapes" && value != "grid")
                return fail("--layout is shapes, grid or whole-brain, not '" + value + "'");
            options.layout = value == "grid" ? PhantomLayout::Grid : PhantomLayout::Shapes;
            continue;
        }
        const std::optional<int> v = parseInt(value);
        if (!v || *v < 0) return fail("--" + key + " needs a whole number >= 0, not '" + value + "'");
        if (key == "fibers")
            options.fibers = *v;
        else if (key == "points")
            options.points = *v;
        else if (key == "seed")
            options.seed = static_cast<uint32_t>(*v);
        else
            return fail("unknown option --" + key + "\n" + kUsage);
    }
    const Outcome result = writePhantomFile(parsed.positional[0], options);
    if (!result.ok()) return fail(result.message);
    std::printf("wrote %d fibers to %s\n", options.fibers, parsed.positional[0].c_str());
    if (labels) {
        if (Outcome o = writeBundleLabels(*labels, options); !o.ok()) return fail(o.message);
        std::printf("wrote their %d bundles to %s\n", phantomBundleCount(options.layout), labels->c_str());
    }
    return 0;
}

}  // namespace vardel::cli
