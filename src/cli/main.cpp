#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "cli/cli_commands.h"
#include "common/atomic_file.h"

namespace {

using namespace vardel::cli;

struct Subcommand {
    const char* name;
    int (*run)(const Args&);
    const char* usage;
};

// Subcommand name -> entry point.
const Subcommand kSubcommands[] = {
    {"help", nullptr, "vardel-cli help"},
    {"abstract", runAbstract, "vardel-cli abstract FIBERS --mds IN.mds -o OUT.conf [--dm IN.dm] "
     "[--representatives-above N] [--reduce-threshold MM]"},
    {"atlas", runAtlas,
     "vardel-cli atlas FIBERS --atlas FIBERS --atlas-labels ATLAS.res -o OUT.res "
     "[--align OP[,OP...]] [--auto-align [--single-start]] [--reject MM] [--dense-up-to N]"},
    {"bundles", runBundles,
     "vardel-cli bundles FIBERS --threshold MM -o OUT.res [--centroids OUT.trk|OUT.tck|OUT.trx] [--points K] "
     "[--coarser MM,MM,...]"},
    {"convert", runConvert,
     "vardel-cli convert IN OUT [--tensor IMAGE] [--tensor-order fsl|mrtrix]   (.data .trk .tck .trx)"},
    {"distance", runDistance,
     "vardel-cli distance FIBERS -o OUT.dm [--method mean|weighted|min|max] [--alpha A] [--beta B] "
     "[--dm IN.dm] [--representatives-above N] [--reduce-threshold MM]"},
    {"embed", runEmbed, "vardel-cli embed FIBERS -o OUT.mds [--dm IN.dm] [--representatives-above N] [--reduce-threshold MM]"},
    {"export", runExport, "vardel-cli export FIBERS -o OUT.hhr"},
    {"fa-stats", runFaStats, "vardel-cli fa-stats FIBERS [--labels IN.res] -o CHART.png"},
    {"filter", runFilter,
     "vardel-cli filter FIBERS [--length LO HI] [--fa LO HI] [--curvature LO HI] [--planes YZ XZ XY] "
     "-o OUT.res|OUT.data"},
    {"info", runInfo, "vardel-cli info FILE.data|FILE.conf|FILE.trk|FILE.tck|FILE.trx"},
    {"kmeans", runKMeans, "vardel-cli kmeans FIBERS --mds IN.mds -k K -o OUT.res [--seed S] [--representatives-above N] [--reduce-threshold MM]"},
    {"linkage", runLinkage,
     "vardel-cli linkage FIBERS --level L -o OUT.res [--dm IN.dm] [--method mean|weighted|min|max] "
     "[--graph auto|dense|knn] [--k K] [--dense-up-to N] [--representatives-above N] [--reduce-threshold MM]"},
    {"meanshift", runMeanShift, "vardel-cli meanshift FIBERS --mds IN.mds -r R -o OUT.res [--representatives-above N] [--reduce-threshold MM]"},
    {"phantom", runPhantom,
     "vardel-cli phantom OUT.data [--fibers N] [--points P] [--seed S] [--layout shapes|grid] "
     "[--rotate DX,DY,DZ] [--scale SX,SY,SZ] [--shift X,Y,Z] [--labels OUT.res]\n"
     "  vardel-cli phantom OUT.trk|OUT.tck|OUT.trx --layout whole-brain [--fibers N] [--points P] [--seed S] "
     "[--bundles B] [--stray FRACTION] [--labels OUT.res]"},
    {"profile", runProfile,
     "vardel-cli profile IN [--labels L.res] [--image FA.nii.gz] [--nodes N] -o OUT.csv [--png OUT.png]   "
     "(--help: details)"},
    {"propagate", runPropagate,
     "vardel-cli propagate FIBERS --labels SEEDS.res -o OUT.res [--dm IN.dm] [--graph auto|dense|knn] [--k K] "
     "[--dense-up-to N] [--representatives-above N] [--reduce-threshold MM]"},
    {"split", runSplit,
     "vardel-cli split IN... [--labels L.res] -o DIR [--format trk|tck|trx]   (a file per class, named after it; "
     "several inputs without labels: a class per input)"},
    {"stats", runStats,
     "vardel-cli stats IN [--labels L.res] -o OUT.csv   (a row per class: fibers, mean and SD of length and FA, "
     "mean curvature)"},
    {"select", runSelect,
     "vardel-cli select IN [--box CX CY CZ HALF] [--include-mask|--exclude-mask|--ends-mask M.nii.gz] "
     "[--include-sphere|... X Y Z R] [--include-box|... X0 Y0 Z0 X1 Y1 Z1] [--regions R.json] "
     "-o OUT.res|OUT.data|OUT.trk|OUT.tck|OUT.trx   (--help: details)"},
    {"cohort", runCohort,
     "vardel-cli cohort SUBJECTS.tsv --atlas ATLAS --atlas-labels ATLAS.res -o OUTDIR [--auto-align [--single-start]] "
     "[--reject MM] [--image-column COL] [--profile [--nodes N]]   (under mpirun/srun over MPI; --help: details)"},
};

void printUsage(FILE* out) {
    std::fprintf(out, "usage:\n");
    for (const Subcommand& s : kSubcommands) std::fprintf(out, "  %s\n", s.usage);
    std::fprintf(out,
                 "FIBERS: a fiber file, .data, .trk, .tck, .trx or .conf (by its ending).\n"
                 "bundles writes each fiber's group as its class and, with --centroids, the groups' centroids\n"
                 "  (the running means QuickBundles keeps, K points each, with their member counts).\n"
                 "propagate and linkage run on the full distance matrix while its tables fit in memory (and\n"
                 "  there are no more than --dense-up-to fibers), else on the k-nearest-neighbour graph (k = 12).\n"
                 "distance, embed, kmeans, meanshift and abstract run on the representatives of QuickBundles groups\n"
                 "  (--reduce-threshold, default 15 mm) above --representatives-above N fibers, or without N where\n"
                 "  the full tables would not fit in memory; propagate and linkage do so above an N given; each\n"
                 "  result goes to every member of a group, and the output says \"ran on R representatives of N fibers\".\n");
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit then fails the save with a message instead of
    // ending the process (see atomic_file.h).
    vardel::reportFileSizeLimitAsError();
    if (argc < 2) {
        printUsage(stderr);
        return 2;
    }
    const std::string name = argv[1];
    const Args args(argv + 2, argv + argc);
    for (const Subcommand& s : kSubcommands) {
        if (name != s.name) continue;
        if (!s.run) {
            printUsage(stdout);
            return 0;
        }
        // The readers turn an allocation failure into a message of their
        // own; this catches what any other step could still run into.
        try {
            return s.run(args);
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "error: not enough memory for vardel-cli %s\n", s.name);
            return 1;
        }
    }
    std::fprintf(stderr, "vardel-cli: unknown subcommand '%s'\n", name.c_str());
    printUsage(stderr);
    return 2;
}
