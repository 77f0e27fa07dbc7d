#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "common/outcome.h"

namespace vardel {

struct FiberSet;

// A configuration file (.conf) stores a set's abstraction state: four lines
// of counts, centre and scale, then the names of seven companion files in
// its own folder (original and abstract fibers, embeddings and closest-point
// tables, and the abstraction map).

// How a configuration read or write ended, and the companion files it had
// to skip on the way, each "name: why". A skipped companion does not fail
// the whole operation, but the user must learn of it.
struct ConfigurationReport {
    Outcome outcome;
    std::vector<std::string> skipped;
    // One text listing the skipped companions; empty when none was.
    std::string skippedMessage() const;
};

// The parts of a path chosen for saving: the configuration path (".conf"
// in place of the extension), the folder (up to and including the last '/'
// or '\\', empty for the current folder) and the base name of the companions.
struct ConfigurationPaths {
    std::string configPath;
    std::string folder;
    std::string base;
};
ConfigurationPaths configurationPaths(const std::string& chosenPath);

// A companion name is taken only as a file in the configuration file's own
// folder: not empty, no separator, not "." or "..", no NUL.
bool isBareFileName(const std::string& name);

// Writes the configuration file and its seven companions next to it, all
// aside first: the companions are put in place, then the configuration
// file, only once every one was written whole. Fails, changing no file, when
// the base name holds white space (the names are read back as words) or any
// of the eight files cannot be written. A set without an abstraction is
// saved with its current fibers, embedding and closest-point table as the
// original part and an empty abstract part. A part the set lacks (no
// embedding, no table, a map of another list) is written empty and listed
// in `skipped`.
ConfigurationReport writeConfigurationFile(const FiberSet& set, const std::string& chosenPath);

// Reads a configuration file and its companions into the set, which then
// shows its original lines with the abstract lines as the alternative (none
// when there are no abstract lines); no labels, classCount 0. Fails, changing nothing, when the file cannot be
// opened or its first four lines are not numbers. A companion that is
// missing, unsafe, unreadable or rejected is skipped (its part keeps the
// set's previous value when that still fits, else is emptied) and listed.
// Counts come from what was read, not from the first two lines.
// `initIllumination` is the GL-side re-initialisation of the set.
ConfigurationReport readConfigurationFile(FiberSet& set, const std::string& path, uint32_t seed,
                                          const std::function<void(FiberSet&)>& initIllumination);

// Abstraction map (.ar): "AR", N, then N line indices each followed by a tab.
Outcome writeAbstractionMapFile(const std::string& path, const std::vector<int32_t>& abstractIndex,
                                AtomicFileGroup* group = nullptr);
// The N must be `expectedCount`; every index must name one of `lineCount`
// lines. Without lines, an empty map (N 0) is accepted as no map.
// `abstractIndex` is replaced only on success.
Outcome readAbstractionMapFile(const std::string& path, int expectedCount, int lineCount,
                               std::vector<int32_t>& abstractIndex);

}  // namespace vardel
