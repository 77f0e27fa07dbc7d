// Configuration files (.conf) with their companions. An input is the
// configuration text and up to seven companion files, separated by lines
// "====": they are written into a scratch folder of their own as f.conf,
// f_original.hhr, f_original.mds, f_original.dm, f_abstract.hhr,
// f_abstract.mds, f_abstract.dm and f.ar (a part that is not there is no
// file). The configuration is read twice into one set (the second read
// sees the first one's state, as a kept companion does) and switched to its
// abstract lines; the set must stay sound throughout.
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/line_abstraction.h"
#include "fuzz_support.h"
#include "io/config_file.h"

using namespace vardel;

namespace {

const char* const kNames[] = {"f.conf",         "f_original.hhr", "f_original.mds", "f_original.dm",
                              "f_abstract.hhr", "f_abstract.mds", "f_abstract.dm",  "f.ar"};
constexpr size_t kFiles = sizeof kNames / sizeof kNames[0];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string_view> parts = fuzz::split(text, "\n====\n");
    for (size_t k = 0; k < kFiles; ++k) {
        if (k < parts.size())
            fuzz::writeScratchFile(kNames[k], parts[k]);
        else
            fuzz::removeScratchFile(kNames[k]);
    }
    const std::string path = fuzz::scratchFolder() + kNames[0];
    FiberSet set;
    for (int round = 0; round < 2; ++round) {
        const size_t before = set.fibers.size();
        const ConfigurationReport report = readConfigurationFile(set, path, 1u, {});
        if (!report.outcome.ok()) {
            fuzz::require(set.fibers.size() == before, "a refused configuration changes nothing");
            return 0;
        }
        fuzz::requireSoundSet(set);
    }
    switchAbstraction(set, 1u);
    fuzz::requireSoundSet(set);
    return 0;
}
