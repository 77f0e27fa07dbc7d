#include <cmath>
#include <optional>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "data/fiber_set.h"
#include "selection/selection_boxes.h"
#include "workspace/workspace.h"

namespace vardel::cli {
namespace {

constexpr const char* kUsage =
    "usage: vardel-cli select FIBERS --box CX CY CZ HALF [--box ...] -o OUT.res|OUT.data";

struct BoxArgument {
    float centre[3];
    float halfSize;
};

// "--box" takes four numbers, so the shared option parser (one value per
// option) does not fit; the boxes are read here in order.
struct SelectArgs {
    std::string input, output;
    std::vector<BoxArgument> boxes;
};

std::optional<std::string> parseSelectArgs(const Args& args, SelectArgs& out) {
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--box") {
            if (i + 4 >= args.size()) return "--box needs four numbers: CX CY CZ HALF";
            BoxArgument box{};
            for (int k = 0; k < 4; ++k) {
                const auto v = parseFloat(args[i + 1 + static_cast<size_t>(k)]);
                if (!v || !std::isfinite(*v))
                    return "--box needs four numbers: CX CY CZ HALF, not \"" + args[i + 1 + static_cast<size_t>(k)] + "\"";
                if (k < 3) box.centre[k] = *v;
                else box.halfSize = *v;
            }
            if (!(box.halfSize > 0.0f)) return "the half size of a box must be above 0";
            out.boxes.push_back(box);
            i += 4;
        } else if (a == "-o" || a == "--o") {
            if (i + 1 >= args.size()) return "option -o needs a value";
            out.output = args[++i];
        } else if (a.size() > 1 && a[0] == '-' && !parseFloat(a)) {
            return "unknown option " + a;
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 1 || out.output.empty() || out.boxes.empty()) return std::string();
    out.input = positional[0];
    return std::nullopt;
}

}  // namespace

// The fibers common to all boxes, as "Apply Selection" picks them on a
// freshly loaded set: every box is placed as the ribbon would place it
// (centre in the set's normalised coordinates, half size), then the common
// list is selected.
int runSelect(const Args& args) {
    SelectArgs parsed;
    if (const auto error = parseSelectArgs(args, parsed)) return fail(error->empty() ? kUsage : *error + "\n" + kUsage);

    Workspace ws;
    if (Outcome o = loadFiberInput(ws.leftSet, parsed.input); !o.ok()) return fail(o.message);
    for (const BoxArgument& b : parsed.boxes) {
        const int id = addBox(ws) - 1;
        setBoxSize(ws, id, b.halfSize);
        setBoxCentre(ws, id, b.centre[0], b.centre[1], b.centre[2]);
    }
    applyBoxSelection(ws);
    std::vector<int> chosen;
    for (int i = 0; i < ws.leftSet.fiberCount(); ++i)
        if (ws.leftSet.selected[static_cast<size_t>(i)] == 1) chosen.push_back(i);

    if (Outcome o = writeFiberSubset(parsed.output, ws.leftSet, chosen); !o.ok()) return fail(o.message);
    std::printf("%s: %zu of %d fibers in all %zu boxes\n", parsed.output.c_str(), chosen.size(), ws.leftSet.fiberCount(),
                parsed.boxes.size());
    return 0;
}

}  // namespace vardel::cli
