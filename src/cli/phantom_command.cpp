#include <cstdio>
#include <string>

#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "data/phantom.h"

namespace vardel::cli {

int runPhantom(const Args& args) {
    const ParsedArgs parsed = parseArgs(args);
    if (parsed.error) return fail(*parsed.error);
    if (parsed.positional.size() != 1)
        return fail("usage: vardel-cli phantom OUT.data [--fibers N] [--points P] [--seed S]");
    PhantomOptions options;
    for (const auto& [key, value] : parsed.options) {
        const std::optional<int> v = parseInt(value);
        if (!v || *v < 0) return fail("--" + key + " needs a whole number >= 0, not '" + value + "'");
        if (key == "fibers")
            options.fibers = *v;
        else if (key == "points")
            options.points = *v;
        else if (key == "seed")
            options.seed = static_cast<uint32_t>(*v);
        else
            return fail("unknown option --" + key);
    }
    const Outcome result = writePhantomFile(parsed.positional[0], options);
    if (!result.ok()) return fail(result.message);
    std::printf("wrote %d fibers to %s\n", options.fibers, parsed.positional[0].c_str());
    return 0;
}

}  // namespace vardel::cli
