// Class colour sidecars (NAME.res.json): the text alone, as parseClassColours
// reads it for a result of five fibers labelled 0, 1, 2, 1, -1 (the seeds
// carry that result's fingerprint). An accepted sidecar holds ids and
// channels in range, and writing it out reads back the same.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "io/result_colours.h"

using namespace vardel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<int32_t> labels{0, 1, 2, 1, -1};
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string why;
    const auto colours = parseClassColours(text, labels, why);
    if (!colours) {
        fuzz::require(!why.empty(), "a refusal says why");
        return 0;
    }
    for (const ClassColour& c : *colours) {
        fuzz::require(c.id >= 0, "a class id of zero or more");
        for (const float channel : c.colour) fuzz::require(channel >= 0.0f && channel <= 1.0f, "channels from 0 to 1");
    }
    const auto again = parseClassColours(classColoursJson(labels, *colours), labels, why);
    bool same = again && again->size() == colours->size();
    for (size_t k = 0; same && k < colours->size(); ++k)
        same = (*again)[k].id == (*colours)[k].id && (*again)[k].colour == (*colours)[k].colour &&
               (*again)[k].name == (*colours)[k].name;
    fuzz::require(same, "a written sidecar reads back the same");
    return 0;
}
