#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "data/fiber_set.h"

namespace vardel::cli {

// Every fiber of IN written to OUT, each file in the format of its ending;
// a tensor image fills the samples of tractography input.
int runConvert(const Args& args) {
    constexpr const char* kUsage =
        "usage: vardel-cli convert IN OUT [--tensor IMAGE] [--tensor-order fsl|mrtrix]";
    const ParsedArgs parsed = parseArgs(args);
    if (parsed.error) return fail(*parsed.error);
    for (const auto& [key, value] : parsed.options)
        if (key != "tensor" && key != "tensor-order") return fail("unknown option --" + key + "\n" + kUsage);
    if (parsed.positional.size() != 2) return fail(kUsage);
    const std::string& in = parsed.positional[0];
    const std::string& out = parsed.positional[1];

    std::optional<TensorImageChoice> tensors;
    if (const auto image = parsed.get("tensor")) tensors = TensorImageChoice{*image, TensorOrder::Fsl};
    if (const auto order = parsed.get("tensor-order")) {
        if (!tensors) return fail("--tensor-order needs --tensor IMAGE");
        if (*order == "mrtrix")
            tensors->order = TensorOrder::Mrtrix;
        else if (*order != "fsl")
            return fail("--tensor-order is fsl (Dxx Dxy Dxz Dyy Dyz Dzz) or mrtrix (D11 D22 D33 D12 D13 D23), not " +
                        *order);
    }
    if (out.size() >= 4 && out.compare(out.size() - 4, 4, ".res") == 0)
        return fail(std::string("the output ") + out + " must end in " + kFiberOutputs);

    FiberSet set;
    if (Outcome o = loadFiberInput(set, in, tensors); !o.ok()) return fail(o.message);
    std::vector<int> all(static_cast<size_t>(set.fiberCount()));
    std::iota(all.begin(), all.end(), 0);
    if (Outcome o = writeFiberSubset(out, set, all); !o.ok()) return fail(o.message);
    std::printf("%s: %d fibers\n", out.c_str(), set.fiberCount());
    return 0;
}

}  // namespace vardel::cli
