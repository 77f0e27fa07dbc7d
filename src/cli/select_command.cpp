/*
 * Runs the select subcommand, which reads its own arguments because its box and region options
 * take four or six numbers each. parseSelectArgs walks the arguments into SelectArgs, keeping
 * boxes and regions in command-line order. readRegions then reads the masks and region lists, but
 * only once every argument has parsed. runSelect loads the set into a Workspace, places each --box
 * there and applies the box selection, combines that with regionSelection by AND, and writes the
 * chosen fibers with writeFiberSubset. Without boxes every fiber starts out chosen, so regions
 * alone decide.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "data/fiber_set.h"
#include "io/region_list_file.h"
#include "io/region_mask_image.h"
#include "selection/regions.h"
#include "selection/selection_boxes.h"
#include "workspace/workspace.h"

namespace vardel::cli {
namespace {

constexpr const char* kUsage =
    "usage: vardel-cli select IN [--box CX CY CZ HALF]... [--include-mask M.nii.gz] [--exclude-mask M.nii.gz]\n"
    "         [--ends-mask M.nii.gz] [--include-sphere X Y Z R] [--exclude-sphere X Y Z R] [--ends-sphere X Y Z R]\n"
    "         [--include-box X0 Y0 Z0 X1 Y1 Z1] [--exclude-box ...] [--ends-box ...] [--regions R.json]\n"
    "         -o OUT.res|OUT.data|OUT.trk|OUT.tck|OUT.trx   (--help: details)";

constexpr const char* kHelp =
    "Selects fibers of IN (.data, .conf, .trk, .tck or .trx) and writes them: a result file (.res)\n"
    "marks them as class 0 and every other fiber -1; a fiber file (.data, .trk, .tck, .trx) holds\n"
    "them alone. Every option may be given more than once.\n"
    "\n"
    "Three-box selection, in the set's normalised view space (as the window's boxes):\n"
    "  --box CX CY CZ HALF   a cube: centre and half edge in the normalised coordinates (the\n"
    "                        fibers' bounding box centred and scaled to fit -0.5..0.5); a fiber is\n"
    "                        in it when one of its points lies inside or a segment between two of\n"
    "                        its points passes through a face. Several boxes: the fibers in all.\n"
    "\n"
    "Regions, in millimetres of the data's world coordinates as they are held in memory: RAS+\n"
    "for .trk, .tck and .trx (as nibabel reports them); for .data and .conf the file's own\n"
    "coordinates with y negated, as the reader keeps them.\n"
    "  --include-sphere X Y Z R           a fiber must meet the sphere of centre X Y Z, radius R\n"
    "  --exclude-sphere X Y Z R           a fiber must not meet it\n"
    "  --ends-sphere X Y Z R              a fiber's first or last point must lie in it\n"
    "  --include-box X0 Y0 Z0 X1 Y1 Z1    the same for the axis-aligned box between two corners\n"
    "  --exclude-box, --ends-box          (X0 Y0 Z0 X1 Y1 Z1)\n"
    "  --include-mask M.nii.gz            the same for the non-zero voxels of a NIfTI image\n"
    "  --exclude-mask, --ends-mask        (3-D, or 4-D with one volume)\n"
    "  --regions R.json                   the regions of a region list file, as the window\n"
    "                                     saves them (I/O tab, \"Region File\")\n"
    "\n"
    "A fiber meets a sphere or a box when one of its points lies inside, the boundary included;\n"
    "the segments between points are not followed, so a fiber whose points step over a small\n"
    "region does not meet it. A fiber meets a mask when, for one of its points, the voxel nearest\n"
    "to it is non-zero: the point goes through the inverse of the image's affine (sform, else\n"
    "qform) to a continuous voxel index v, and the voxel is floor(v + 0.5) on each axis. Points\n"
    "outside the image meet no voxel; NaN voxels are not in the mask. A cube of a region list is\n"
    "met as --box meets its cubes, by a point inside or a segment through a face; as an ends\n"
    "region, an end point must lie inside it.\n"
    "\n"
    "Selected: the fibers that meet every include region, meet no exclude region and have an end\n"
    "point in every ends region. Without include regions every fiber that the exclude and ends\n"
    "regions do not turn away is selected (as TrackVis and DSI Studio do). With --box and regions\n"
    "together, the fibers both select. A region list that holds no region selects nothing.\n";

// One --box: its centre in the set's normalised view coordinates and its half edge, which the
// parser only accepts above 0.
struct BoxArgument {
    float centre[3];
    float halfSize;
};

// The boxes, spheres and masks of the command line in order; masks and
// region lists are read once the arguments are known to be sound.
struct RegionArgument {
    SelectionRegion region;
    std::string listPath;  // --regions: the file, whose regions go here
};

// Options that take several numbers do not fit the shared parser (one value
// per option); the arguments are read here in order.
struct SelectArgs {
    std::string input, output;
    std::vector<BoxArgument> boxes;
    std::vector<RegionArgument> regions;
    // Set by --help or -h; parsing then returns before the required arguments are checked.
    bool help = false;
};

// Maps one command-line option name to the kind and role of the region it makes.
struct RegionOption {
    const char* name;
    RegionKind kind;
    RegionRole role;
};

// Each mask, sphere and box kind in each of its three roles; RegionKind::Cube has no option here.
constexpr RegionOption kRegionOptions[] = {
    {"--include-mask", RegionKind::Mask, RegionRole::Include},
    {"--exclude-mask", RegionKind::Mask, RegionRole::Exclude},
    {"--ends-mask", RegionKind::Mask, RegionRole::Ends},
    {"--include-sphere", RegionKind::Sphere, RegionRole::Include},
    {"--exclude-sphere", RegionKind::Sphere, RegionRole::Exclude},
    {"--ends-sphere", RegionKind::Sphere, RegionRole::Ends},
    {"--include-box", RegionKind::Box, RegionRole::Include},
    {"--exclude-box", RegionKind::Box, RegionRole::Exclude},
    {"--ends-box", RegionKind::Box, RegionRole::Ends},
};

// The `count` (four or six) numbers after args[i]; an error names the
// option and what it takes.
std::optional<std::string> numbersAfter(const Args& args, size_t i, size_t count, const char* what,
                                        std::vector<float>& out) {
    // The message is built first, so every early return names the option. Any count other than 4
    // is worded "six".
    const std::string needs = args[i] + " needs " + (count == 4 ? "four" : "six") + " numbers: " + what;
    // Fewer than count arguments follow args[i]. For example, with 5 arguments, i = 0 and count 4,
    // 4 >= 5 is false and args[1..4] exist.
    if (i + count >= args.size()) return needs;
    // Cleared so that numbers from an earlier option do not stay in front of these.
    out.clear();
    for (size_t k = 1; k <= count; ++k) {
        const auto v = parseFloat(args[i + k]);
        // Infinity and NaN are refused along with text that does not parse.
        if (!v || !std::isfinite(*v)) return needs + ", not \"" + args[i + k] + "\"";
        out.push_back(*v);
    }
    return std::nullopt;
}

std::optional<std::string> parseRegionOption(const Args& args, size_t& i, const RegionOption& option,
                                             SelectArgs& out) {
    SelectionRegion region;
    region.kind = option.kind;
    region.role = option.role;
    std::vector<float> v;
    switch (option.kind) {
    case RegionKind::Mask:
        // Only the path is kept; the image is read later by readRegions.
        if (i + 1 >= args.size()) return args[i] + " needs a NIfTI image";
        region.maskPath = args[++i];
        break;
    case RegionKind::Sphere:
        if (auto e = numbersAfter(args, i, 4, "X Y Z R", v)) return e;
        // A radius of zero or below is refused; a finite NaN cannot reach here, since numbersAfter
        // already refused it.
        if (!(v[3] > 0.0f)) return "the radius of a sphere must be above 0";
        region.centre = {v[0], v[1], v[2]};
        region.radius = v[3];
        // Steps over the four numbers; the caller's ++i then moves to the next option.
        i += 4;
        break;
    case RegionKind::Box:
        if (auto e = numbersAfter(args, i, 6, "X0 Y0 Z0 X1 Y1 Z1", v)) return e;
        // The corners may come in any order.
        region.low = {std::min(v[0], v[3]), std::min(v[1], v[4]), std::min(v[2], v[5])};
        region.high = {std::max(v[0], v[3]), std::max(v[1], v[4]), std::max(v[2], v[5])};
        i += 6;
        break;
    // No option maps to Cube, so nothing is read for it.
    case RegionKind::Cube: break;
    }
    // An empty listPath marks an entry as a region parsed here rather than a region list.
    out.regions.push_back({std::move(region), {}});
    return std::nullopt;
}

std::optional<std::string> parseSelectArgs(const Args& args, SelectArgs& out) {
    std::vector<std::string> positional;
    // i is passed by reference to the option parsers, which move it past the values they consume.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The option name is looked up in kRegionOptions; any other dash argument falls through to
        // the tests below.
        const auto region = std::find_if(std::begin(kRegionOptions), std::end(kRegionOptions),
                                         [&](const RegionOption& o) { return a == o.name; });
        if (region != std::end(kRegionOptions)) {
            if (auto e = parseRegionOption(args, i, *region, out)) return e;
        } else if (a == "--box") {
            std::vector<float> v;
            if (auto e = numbersAfter(args, i, 4, "CX CY CZ HALF", v)) return e;
            if (!(v[3] > 0.0f)) return "the half size of a box must be above 0";
            out.boxes.push_back({{v[0], v[1], v[2]}, v[3]});
            i += 4;
        } else if (a == "--regions") {
            if (i + 1 >= args.size()) return "--regions needs a region list file";
            // A default region with only the path set; readRegions replaces it with the file's
            // regions.
            out.regions.push_back({{}, args[++i]});
        } else if (a == "-o" || a == "--o") {
            if (i + 1 >= args.size()) return "option -o needs a value";
            out.output = args[++i];
        } else if (a == "--help" || a == "-h") {
            out.help = true;
        } else if (a.size() > 1 && a[0] == '-' && !parseFloat(a)) {
            return "unknown option " + a;
        } else {
            positional.push_back(a);
        }
    }
    // With help asked, the missing input, output or selection does not matter.
    if (out.help) return std::nullopt;
    // An empty string stands for a usage error with no message of its own; runSelect then prints
    // the usage alone.
    if (positional.size() != 1 || out.output.empty() || (out.boxes.empty() && out.regions.empty()))
        return std::string();
    out.input = positional[0];
    return std::nullopt;
}

// The regions in command-line order, masks and region lists read.
Outcome readRegions(const std::vector<RegionArgument>& arguments, std::vector<SelectionRegion>& out) {
    // The order is kept: a list's regions are inserted where its --regions appeared.
    for (const RegionArgument& a : arguments) {
        if (!a.listPath.empty()) {
            std::vector<SelectionRegion> listed;
            if (Outcome o = readRegionListFile(a.listPath, listed); !o.ok()) return o;
            out.insert(out.end(), listed.begin(), listed.end());
            continue;
        }
        SelectionRegion region = a.region;
        if (region.kind == RegionKind::Mask) {
            // The mask image is read into the copy's mask, so a failing image stops the command
            // before the set is loaded.
            if (Outcome o = readRegionMask(region.maskPath, region.mask); !o.ok()) return o;
        }
        out.push_back(std::move(region));
    }
    return Outcome::done();
}

}  // namespace

// Fibers chosen by boxes as "Apply Selection" picks them on a freshly loaded
// set (every box placed as the ribbon would place it, centre in the set's
// normalised coordinates, then the common list), by regions in world
// millimetres, or by both.
int runSelect(const Args& args) {
    SelectArgs parsed;
    // An empty error prints the usage alone; any other error is printed followed by the usage.
    if (const auto error = parseSelectArgs(args, parsed)) return fail(error->empty() ? kUsage : *error + "\n" + kUsage);
    if (parsed.help) {
        std::printf("%s\n\n%s", kUsage, kHelp);
        return 0;
    }

    std::vector<SelectionRegion> regions;
    if (Outcome o = readRegions(parsed.regions, regions); !o.ok()) return fail(o.message);
    Workspace ws;
    if (Outcome o = loadFiberInput(ws.leftSet, parsed.input); !o.ok()) return fail(o.message);
    const int n = ws.leftSet.fiberCount();
    // Every flag starts at 1, so when no box is given the regions alone decide which fibers are
    // chosen.
    std::vector<uint8_t> chosenFlags(static_cast<size_t>(n), 1);
    if (!parsed.boxes.empty()) {
        for (const BoxArgument& b : parsed.boxes) {
            // The new box's id is one less than the value addBox returns; its size and centre are
            // then set on that id.
            const int id = addBox(ws) - 1;
            setBoxSize(ws, id, b.halfSize);
            setBoxCentre(ws, id, b.centre[0], b.centre[1], b.centre[2]);
        }
        applyBoxSelection(ws);
        // The set's selected flags after the boxes are applied become the starting choice.
        for (int i = 0; i < n; ++i) chosenFlags[static_cast<size_t>(i)] = ws.leftSet.selected[static_cast<size_t>(i)];
    }
    if (!parsed.regions.empty()) {
        const std::vector<uint8_t> byRegions = regionSelection(ws.leftSet, regions);
        // The AND keeps only fibers that both the boxes and the regions select.
        for (int i = 0; i < n; ++i) chosenFlags[static_cast<size_t>(i)] &= byRegions[static_cast<size_t>(i)];
    }
    std::vector<int> chosen;
    for (int i = 0; i < n; ++i)
        if (chosenFlags[static_cast<size_t>(i)] == 1) chosen.push_back(i);

    if (Outcome o = writeFiberSubset(parsed.output, ws.leftSet, chosen); !o.ok()) return fail(o.message);
    // The summary names boxes alone, or regions with the box count added when boxes were given
    // too.
    if (parsed.regions.empty()) {
        std::printf("%s: %zu of %d fibers in all %zu boxes\n", parsed.output.c_str(), chosen.size(), n,
                    parsed.boxes.size());
    } else {
        std::printf("%s: %zu of %d fibers selected by %zu regions%s\n", parsed.output.c_str(), chosen.size(), n,
                    regions.size(), parsed.boxes.empty() ? "" : (" and " + std::to_string(parsed.boxes.size()) + " boxes").c_str());
    }
    return 0;
}

}  // namespace vardel::cli
