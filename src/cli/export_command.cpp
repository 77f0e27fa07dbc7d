#include <cstdio>
#include <string>

#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "data/fiber_set.h"
#include "io/data_files.h"

namespace vardel::cli {

// The fibers shown, as "Save DTI" writes them; right after a load that is
// every fiber.
int runExport(const Args& args) {
    constexpr const char* kUsage = "usage: vardel-cli export FIBERS -o OUT.hhr";
    const ParsedArgs parsed = parseArgs(args);
    if (parsed.error) return fail(*parsed.error);
    for (const auto& [key, value] : parsed.options)
        if (key != "o") return fail("unknown option --" + key + "\n" + kUsage);
    if (parsed.positional.size() != 1 || !parsed.has("o")) return fail(kUsage);

    FiberSet set;
    if (Outcome o = loadFiberInput(set, parsed.positional[0]); !o.ok()) return fail(o.message);
    const std::string out = *parsed.get("o");
    if (Outcome o = writeFiberExportFile(out, set, true); !o.ok()) return fail(o.message);
    std::printf("%s: %d fibers\n", out.c_str(), set.fiberCount());
    return 0;
}

}  // namespace vardel::cli
