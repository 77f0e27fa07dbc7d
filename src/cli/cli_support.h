#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_commands.h"
#include "common/outcome.h"
#include "common/progress.h"

namespace vardel {
struct FiberSet;
}

namespace vardel::cli {

// Arguments split into positionals and "--name value" / "-o value" options.
// Flags listed in `valueless` take no value.
struct ParsedArgs {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;  // key without dashes
    std::optional<std::string> error;

    std::optional<std::string> get(const std::string& key) const;
    bool has(const std::string& key) const { return options.count(key) != 0; }
};
ParsedArgs parseArgs(const Args& args, const std::vector<std::string>& valueless = {});

// Parses a whole decimal number or float; empty on anything else.
std::optional<int> parseInt(const std::string& text);
std::optional<float> parseFloat(const std::string& text);

// Reads a fiber set by the file's ending: ".conf" as a configuration file
// (its original lines; skipped companions are named on standard error),
// anything else as a DTI fiber file, as the open dialog allows any name.
Outcome loadFiberSet(FiberSet& set, const std::string& path);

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
