#include "atlas_reference_run.h"

#include <cstdio>
#include <sstream>

namespace vardel::bench {

void runRecoBundles(benchmark::State& state, const std::string& arguments) {
    double seconds = -1.0, accuracyValue = -1.0, unrecognised = -1.0;
    for (auto _ : state) {
        const std::string command =
            "/usr/bin/python3 " VARDEL_SOURCE_DIR "/bench/atlas_reference.py " + arguments + " 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        std::string out;
        char buffer[4096];
        if (pipe) {
            for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
            pclose(pipe);
        }
        std::istringstream in(out);
        std::string word;
        while (in >> word) {
            if (word == "accuracy") in >> accuracyValue;
            if (word == "unrecognised") in >> unrecognised;
            if (word == "seconds") in >> seconds;
        }
        state.SetIterationTime(seconds > 0.0 ? seconds : 0.0);
    }
    if (seconds < 0.0) state.SkipWithError("DIPY is not installed (tools/setup.sh --bench)");
    state.counters["accuracy"] = accuracyValue;
    state.counters["unrecognised"] = unrecognised;
}

}  // namespace vardel::bench
