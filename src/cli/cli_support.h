#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_commands.h"
#include "common/outcome.h"
#include "common/progress.h"
#include "io/tractogram_fiber_files.h"

namespace vardel {
struct FiberSet;
}

namespace vardel::cli {

// Reads a fiber data set by its file name's ending (any case): a
// configuration file (.conf, showing its original lines; skipped
// companions are named on standard error), a tractography file (.trk,
// .tck, .trx; sampled in `tensors` when given, its warnings on standard
// error) or DTI fiber text (.data, and any other ending, as the open
// dialog allows any name). A tensor image is refused for inputs other than
// tractography files, which carry their own tensors or none.
Outcome loadFiberInput(FiberSet& set, const std::string& path,
                       const std::optional<TensorImageChoice>& tensors = std::nullopt);

// Writes the chosen fibers of `set` by the output's ending (any case): a
// result file (.res: class 0 for the chosen fibers, -1 for the others,
// class count 1), DTI fiber text (.data: the chosen fibers alone, y negated
// as the format keeps it) or a tractography file (.trk, .tck, .trx: the
// chosen fibers with what their source file held for them; what the
// format cannot hold is named on standard error). Other endings, and
// indices that name no fiber, are refused before anything is written.
Outcome writeFiberSubset(const std::string& path, const FiberSet& set, const std::vector<int>& chosen);

// The fiber outputs writeFiberSubset knows, for usage texts.
inline constexpr const char* kFiberOutputs = ".data, .trk, .tck or .trx";

// Reads the labels of a result file into `set`, and the class colours
// beside it (result_colours.h) into the palette; a colours file that cannot
// be used is named on standard error and the labels are kept.
Outcome readLabels(const std::string& path, FiberSet& set);

// Prints each warning on standard error as "warning: ...".
void printWarnings(const std::vector<std::string>& warnings);

// Arguments split into positionals and "--name value" / "-o value" options.
// Flags listed in `valueless` take no value; options listed in `arity` take
// that many values ("--fa LO HI"), which go to `lists` (and their first to
// `options`).
struct ParsedArgs {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;  // key without dashes
    std::map<std::string, std::vector<std::string>> lists;
    std::optional<std::string> error;

    std::optional<std::string> get(const std::string& key) const;
    bool has(const std::string& key) const { return options.count(key) != 0; }
};
ParsedArgs parseArgs(const Args& args, const std::vector<std::string>& valueless = {},
                     const std::map<std::string, int>& arity = {});

// Parses a whole decimal number or float; empty on anything else.
std::optional<int> parseInt(const std::string& text);
std::optional<float> parseFloat(const std::string& text);

// Prints "error: ..." on standard error and returns the failure exit code.
int fail(const std::string& message);

// A progress line on standard error, redrawn in place, shown only when
// standard error is a terminal.
class TerminalProgress final : public Progress {
public:
    explicit TerminalProgress(std::string title);
    ~TerminalProgress() override;
    bool update(double fraction) override;

private:
    std::string title_;
    bool shown_;
    int lastPercent_ = -1;
};

}  // namespace vardel::cli
