/*
 * Runs one atlas transfer. It applies the button moves to the atlas, then optionally the automatic
 * registration, measures the remaining distance and calls classifyFromAtlas with the run's thread
 * count. Each phase is timed, and a failed registration returns before any transfer.
 */
#include "cli/atlas_run.h"

#include <chrono>

#include "data/fiber_set.h"

namespace vardel::cli {
namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

AtlasRun transferAtlasClasses(FiberSet& target, FiberSet& atlas, const AtlasRunOptions& options,
                              Progress& alignProgress, Progress& transferProgress) {
    AtlasRun run;
    for (const AlignOperation op : options.operations) applyAlignment(atlas, op);
    if (options.autoAlign) {
        const auto start = std::chrono::steady_clock::now();
        RegistrationOptions registration;
        registration.threads = options.threads;
        registration.multiStart = !options.singleStart;
        run.registration = autoAlignAtlas(target, atlas, alignProgress, registration);
        run.alignSeconds = secondsSince(start);
        if (!run.registration->outcome.ok()) {
            run.outcome = run.registration->outcome;
            return run;
        }
    }
    // Measured after all moves, whether or not the automatic alignment ran.
    run.distanceAfterAlignment = meanClosestFiberDistance(target.fibers, atlas.fibers);

    const auto start = std::chrono::steady_clock::now();
    KernelOptions kernel;
    kernel.threads = options.threads;
    run.report = classifyFromAtlas(target, atlas, transferProgress, options.transfer, kernel);
    run.transferSeconds = secondsSince(start);
    run.outcome = run.report.outcome;
    if (!run.outcome.ok()) return run;
    // Every -1 label is counted, then the rejected ones are taken off. For example, 150 unlabelled
    // fibers with 120 rejected leave 30 unreached.
    for (const int32_t l : target.labels) run.unreached += l == -1;
    run.unreached -= run.report.rejected;
    return run;
}

}  // namespace vardel::cli
