/*
 * Runs the profile subcommand. It checks the options, loads a fiber set with its optional class
 * labels and an optional scalar image, turns the set's classes into groups and hands them to
 * computeTractProfiles. The profiles are then written as CSV and, when asked, drawn as a PNG
 * chart. The value sampled is either the image, named after its file, or the per-point FA the
 * fibers keep, named "FA". Labels must be read before classGroups runs, since the groups come from
 * the set's classes. Last it prints a warning for nodes that had no value and the fiber count of
 * each profile.
 */
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "analysis/tract_profile.h"
#include "analysis/tract_profile_chart.h"
#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "data/fiber_set.h"
#include "io/data_files.h"
#include "io/png_file.h"
#include "io/scalar_field_image.h"
#include "io/tract_profile_file.h"

namespace vardel::cli {
namespace {

constexpr const char* kUsage =
    "usage: vardel-cli profile IN [--labels L.res] [--image FA.nii.gz] [--nodes N] -o OUT.csv [--png OUT.png]";

constexpr const char* kHelp =
    "Along-tract profiles (tractometry) of every class of IN, as DIPY's afq_profile makes them.\n"
    "\n"
    "  IN              fibers: .data, .conf, .trk, .tck or .trx\n"
    "  --labels L.res  the classes (a result file); without it, or when no fiber has a class,\n"
    "                  all fibers form one profile (class -1, \"All fibers\")\n"
    "  --image IMAGE   a scalar NIfTI image (an FA map) sampled trilinearly at the nodes through\n"
    "                  its affine; without it, the FA each fiber keeps per point (fibers read\n"
    "                  without a tensor image keep none and are refused)\n"
    "  --nodes N       nodes per profile, 2 to 10000 (default 100)\n"
    "  -o OUT.csv      the profiles: columns class,name,node,mean,sd,fibers\n"
    "  --png OUT.png   a chart: each class's mean with a band of one SD, in its class colour\n"
    "\n"
    "Each class's fibers are reversed where their start lies nearer the end of the class's first\n"
    "fiber than its start, resampled to N nodes equally spaced along their length, and their values\n"
    "combined per node with DIPY's gaussian_weights: the inverse of each fiber's Mahalanobis\n"
    "distance from the fibers' mean position at that node (the plain mean for classes of one or\n"
    "two fibers and where the positions do not spread in all three axes).\n"
    "mean: the weighted mean per node. sd: the weighted standard deviation with the same weights,\n"
    "the square root of sum(w (v - mean)^2) / sum(w). fibers: the fibers of the class.\n"
    "Nodes outside the image, or where it holds no number, are left out of their node.\n";

// True when s ends with ending. The size test comes first, so the compare's start position cannot
// fall below zero. For example, "a.png" against ".png" compares from index 1, and an empty ending
// always matches.
bool endsWith(const std::string& s, const std::string& ending) {
    return s.size() >= ending.size() && s.compare(s.size() - ending.size(), ending.size(), ending) == 0;
}

// The file name without its folders, for the value axis.
std::string baseName(const std::string& path) {
    // Only '/' counts as a separator: "maps/fa.nii.gz" gives "fa.nii.gz", and a path without '/'
    // comes back whole.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Along-tract profiles of the classes of a set: CSV, and a chart as PNG.
int runProfile(const Args& args) {
    // The help check comes before the test for unknown options and required arguments, so --help
    // succeeds even without IN or -o.
    const ParsedArgs parsed = parseArgs(args, {"help"});
    if (parsed.error) return fail(*parsed.error);
    if (parsed.has("help")) {
        std::printf("%s\n\n%s", kUsage, kHelp);
        return 0;
    }
    // Keys come without their dashes. "help" is not in this list, but it has already returned
    // above.
    for (const auto& [key, value] : parsed.options)
        if (key != "o" && key != "labels" && key != "image" && key != "nodes" && key != "png")
            return fail("unknown option --" + key + "\n" + kUsage);
    // Exactly one input and an -o are required; anything else prints the usage.
    if (parsed.positional.size() != 1 || !parsed.has("o")) return fail(kUsage);
    const std::string out = *parsed.get("o");
    const std::optional<std::string> png = parsed.get("png");
    // Checked before any file is loaded, so a wrong chart name costs no work.
    if (png && !endsWith(*png, ".png")) return fail("the chart " + *png + " must end in .png");
    int nodes = kDefaultProfileNodes;
    if (const auto text = parsed.get("nodes")) {
        const std::optional<int> n = parseInt(*text);
        // A value that does not parse, or lies outside 2 to kMaxProfileNodes, is refused: "1"
        // fails and "2" is accepted.
        if (!n || *n < 2 || *n > kMaxProfileNodes)
            return fail("--nodes takes a whole number from 2 to " + std::to_string(kMaxProfileNodes) + ", not " +
                        *text);
        nodes = *n;
    }

    FiberSet set;
    if (Outcome o = loadFiberInput(set, parsed.positional[0]); !o.ok()) return fail(o.message);
    // Labels are read after the set is loaded, since they are applied to the fibers just read.
    if (const auto labels = parsed.get("labels")) {
        if (Outcome o = readLabels(*labels, set); !o.ok()) return fail(o.message);
    }
    ScalarField image;
    // Without --image the field pointer stays null and the column name is "FA".
    ProfileScalar scalar{nullptr, "FA"};
    if (const auto path = parsed.get("image")) {
        if (Outcome o = readScalarField(*path, image); !o.ok()) return fail(o.message);
        // The scalar points at image, which lives until the end of this function and so outlasts
        // the computation.
        scalar = {&image, baseName(*path)};
    }
    const std::vector<ProfileGroup> groups = classGroups(set);
    // An empty group list stops the command before any file is written.
    if (groups.empty()) return fail(parsed.positional[0] + " holds no fibers to profile");

    TractProfiles profiles;
    {
        TerminalProgress progress("Profiles");
        if (Outcome o = computeTractProfiles(set, groups, scalar, nodes, progress, profiles); !o.ok())
            return fail(o.message);
    }
    // The CSV is written first; if it fails, no chart is written.
    if (Outcome o = writeTractProfileCsv(out, profiles); !o.ok()) return fail(o.message);
    if (png) {
        if (Outcome o = writePngFile(*png, makeTractProfileImage(profiles)); !o.ok()) return fail(o.message);
    }

    // The total is the fibers of every profile times the nodes. For example, 3 profiles of 10
    // fibers at 100 nodes give 3000 fiber nodes, against which the missing count is set.
    if (profiles.missingValues > 0) {
        size_t memberNodes = 0;
        for (const TractProfile& p : profiles.profiles) memberNodes += static_cast<size_t>(p.fibers) * nodes;
        printWarnings({std::to_string(profiles.missingValues) + " of " + std::to_string(memberNodes) +
                       " fiber nodes lie outside the image or where it holds no number; they are left out"});
    }
    // One line per profile, in the order of profiles.profiles, then a summary line with the CSV
    // name.
    for (const TractProfile& p : profiles.profiles)
        std::printf("%s: %d fibers\n", p.name.c_str(), p.fibers);
    std::printf("%s: %zu profiles of %d nodes\n", out.c_str(), profiles.profiles.size(), nodes);
    return 0;
}

}  // namespace vardel::cli
