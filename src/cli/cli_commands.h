#pragma once

#include <string>
#include <vector>

namespace vardel::cli {

// Each subcommand takes the arguments after its name and returns the exit
// code; errors go to standard error.
using Args = std::vector<std::string>;

int runInfo(const Args& args);
int runAbstract(const Args& args);
int runConvert(const Args& args);
int runDistance(const Args& args);
int runEmbed(const Args& args);
int runExport(const Args& args);
int runPhantom(const Args& args);
int runLinkage(const Args& args);
int runPropagate(const Args& args);
int runKMeans(const Args& args);
int runMeanShift(const Args& args);
int runFilter(const Args& args);
int runFaStats(const Args& args);
int runStats(const Args& args);
int runSelect(const Args& args);
int runAtlas(const Args& args);
int runProfile(const Args& args);
int runBundles(const Args& args);
int runSplit(const Args& args);
int runCohort(const Args& args);

}  // namespace vardel::cli
