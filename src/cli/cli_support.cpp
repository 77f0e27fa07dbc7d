#include "cli/cli_support.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "data/dti_reader.h"
#include "data/fiber_set.h"
#include "io/config_file.h"

namespace vardel::cli {

std::optional<std::string> ParsedArgs::get(const std::string& key) const {
    const auto it = options.find(key);
    if (it == options.end()) return std::nullopt;
    return it->second;
}

ParsedArgs parseArgs(const Args& args, const std::vector<std::string>& valueless) {
    ParsedArgs parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() > 1 && a[0] == '-' && !parseFloat(a)) {
            const std::string key = a.substr(a.find_first_not_of('-'));
            if (std::find(valueless.begin(), valueless.end(), key) != valueless.end()) {
                parsed.options[key] = "";
                continue;
            }
            if (i + 1 >= args.size()) {
                parsed.error = "option " + a + " needs a value";
                return parsed;
            }
            parsed.options[key] = args[++i];
        } else {
            parsed.positional.push_back(a);
        }
    }
    return parsed;
}

std::optional<int> parseInt(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < -2147483647L || v > 2147483647L) return std::nullopt;
    return static_cast<int>(v);
}

std::optional<float> parseFloat(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const float v = std::strtof(text.c_str(), &end);
    if (errno != 0 || *end != '\0') return std::nullopt;
    return v;
}

Outcome loadFiberSet(FiberSet& set, const std::string& path) {
    const std::string conf = ".conf";
    if (path.size() >= conf.size() && path.compare(path.size() - conf.size(), conf.size(), conf) == 0) {
        const ConfigurationReport report = readConfigurationFile(set, path, 0u, {});
        if (!report.skipped.empty()) std::fprintf(stderr, "warning: %s\n", report.skippedMessage().c_str());
        return report.outcome;
    }
    return loadDtiFile(set, path);
}

int fail(const std::string& message) {
    std::fprintf(stderr, "error: %s\n", message.c_str());
    return 1;
}

TerminalProgress::TerminalProgress(std::string title)
    : title_(std::move(title)), shown_(isatty(STDERR_FILENO) != 0) {}

TerminalProgress::~TerminalProgress() {
    if (shown_ && lastPercent_ >= 0) std::fprintf(stderr, "\n");
}

bool TerminalProgress::update(double fraction) {
    if (!shown_) return true;
    const int percent = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100.0);
    if (percent != lastPercent_) {
        lastPercent_ = percent;
        std::fprintf(stderr, "\r%s %3d%%", title_.c_str(), percent);
        std::fflush(stderr);
    }
    return true;
}

}  // namespace vardel::cli
