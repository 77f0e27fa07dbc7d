/*
 * Gives the subcommands their shared plumbing: picking a reader or writer for fiber files by the
 * path's ending, reading result labels, splitting arguments into positionals and options, parsing
 * numbers, and reporting errors, warnings and progress on standard error. Reading and writing each
 * go through a table searched in order, and the first matching ending wins. Loaders that take no
 * tensor image refuse one before opening the file. TerminalProgress remembers the last percent it
 * printed, so it redraws only when the whole percent changes, and it ends the line only if
 * something was printed.
 */
#include "cli/cli_support.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "data/dti_reader.h"
#include "data/fiber_set.h"
#include "io/config_file.h"
#include "io/data_files.h"
#include "io/dti_writer.h"
#include "io/result_colours.h"

namespace vardel::cli {
namespace {

// Only the text side is lowered, so `ending` must be given in lower case, as every table entry is;
// "run.TRK" matches ".trk".
bool endsWith(const std::string& text, const std::string& ending) {
    if (text.size() < ending.size()) return false;
    for (size_t k = 0; k < ending.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - ending.size() + k])) != ending[k]) return false;
    return true;
}

using Tensors = std::optional<TensorImageChoice>;

// The .data and .conf loaders call this first, so a tensor image given with them fails before the
// file is opened.
Outcome noTensorsFor(const std::string& path, const Tensors& tensors) {
    if (!tensors) return Outcome::done();
    return Outcome::failed("a tensor image applies to .trk, .tck and .trx input, not to " + path);
}

Outcome loadConf(FiberSet& set, const std::string& path, const Tensors& tensors) {
    if (Outcome o = noTensorsFor(path, tensors); !o.ok()) return o;
    // Skipped companion files do not fail the read; they are only named in one warning, and the
    // report's own outcome is returned.
    const ConfigurationReport report = readConfigurationFile(set, path, 0u, {});
    if (!report.skipped.empty()) std::fprintf(stderr, "warning: %s\n", report.skippedMessage().c_str());
    return report.outcome;
}

Outcome loadDti(FiberSet& set, const std::string& path, const Tensors& tensors) {
    if (Outcome o = noTensorsFor(path, tensors); !o.ok()) return o;
    return loadDtiFile(set, path);
}

Outcome loadTractogram(FiberSet& set, const std::string& path, const Tensors& tensors) {
    std::vector<std::string> warnings;
    TerminalProgress progress("Loading fibers");
    const Outcome o = loadTractogramFile(set, path, tensors, warnings, {}, &progress);
    printWarnings(warnings);
    return o;
}

// File name ending -> reader; the first entry also reads unlisted endings.
struct FiberLoader {
    const char* extension;
    Outcome (*load)(FiberSet&, const std::string&, const Tensors&);
};
// Order matters: loadFiberInput falls back to entry 0, so a path with an unlisted ending, such as
// "fibers.txt", is read as DTI fiber text.
const FiberLoader kFiberLoaders[] = {
    {".data", loadDti},
    {".conf", loadConf},
    {".trk", loadTractogram},
    {".tck", loadTractogram},
    {".trx", loadTractogram},
};

Outcome writeResult(const std::string& path, const FiberSet& set, const std::vector<int>& chosen) {
    // Every fiber starts at -1 and each chosen index becomes class 0; with 5 fibers and chosen
    // {1,3} the labels are -1,0,-1,0,-1, written with a class count of 1. A duplicate index just
    // sets the same label twice.
    std::vector<int32_t> labels(set.fibers.size(), -1);
    for (int i : chosen) labels[static_cast<size_t>(i)] = 0;
    return writeResultFile(path, labels, 1);
}

Outcome writeTractogram(const std::string& path, const FiberSet& set, const std::vector<int>& chosen) {
    std::vector<std::string> dropped;
    // What the tractography format cannot carry is collected in `dropped` and reported as a
    // warning; it does not fail the write.
    const Outcome o = writeFibersAsTractogram(path, set, chosen, dropped);
    if (!dropped.empty()) std::fprintf(stderr, "warning: %s\n", droppedMessage(path, dropped).c_str());
    return o;
}

// File name ending -> writer of a subset (indices already checked).
struct SubsetWriter {
    const char* extension;
    Outcome (*write)(const std::string&, const FiberSet&, const std::vector<int>&);
};
const SubsetWriter kSubsetWriters[] = {
    {".data", writeDtiFile},
    {".res", writeResult},
    {".trk", writeTractogram},
    {".tck", writeTractogram},
    {".trx", writeTractogram},
};

}  // namespace

Outcome loadFiberInput(FiberSet& set, const std::string& path, const std::optional<TensorImageChoice>& tensors) {
    for (const FiberLoader& l : kFiberLoaders)
        if (endsWith(path, l.extension)) return l.load(set, path, tensors);
    return kFiberLoaders[0].load(set, path, tensors);
}

Outcome writeFiberSubset(const std::string& path, const FiberSet& set, const std::vector<int>& chosen) {
    // Indices are checked only after a writer matches, so a bad ending is reported ahead of a bad
    // index, and nothing is written when any index is out of range.
    for (const SubsetWriter& w : kSubsetWriters) {
        if (!endsWith(path, w.extension)) continue;
        for (int i : chosen)
            if (i < 0 || i >= set.fiberCount())
                return Outcome::failed("Cannot write " + path + ": there is no fiber " + std::to_string(i));
        return w.write(path, set, chosen);
    }
    return Outcome::failed("the output " + path + " must end in .res (classes) or " + kFiberOutputs + " (fibers)");
}

Outcome readLabels(const std::string& path, FiberSet& set) {
    // An unusable colours file only warns: the labels already read stay in `set` and the call
    // still succeeds.
    if (Outcome o = readResultFile(path, set); !o.ok()) return o;
    if (const auto warning = readClassColours(path, set.labels, &set.classNames))
        std::fprintf(stderr, "warning: %s\n", warning->c_str());
    return Outcome::done();
}

void printWarnings(const std::vector<std::string>& warnings) {
    for (const std::string& w : warnings) std::fprintf(stderr, "warning: %s\n", w.c_str());
}

std::optional<std::string> ParsedArgs::get(const std::string& key) const {
    const auto it = options.find(key);
    if (it == options.end()) return std::nullopt;
    return it->second;
}

// A token is an option when it is longer than one character, starts with '-' and is not a number,
// so "-3" and "-0.5" stay positional. All leading dashes are stripped, so "-o" and "--o" give the
// same key. Example with arity {fa: 2}: "--fa 0.2 0.8 in.trk" gives lists[fa] = {0.2, 0.8},
// options[fa] = 0.2 and positional {in.trk}. A repeated option overwrites the earlier value. The
// first error stops the scan.
ParsedArgs parseArgs(const Args& args, const std::vector<std::string>& valueless,
                     const std::map<std::string, int>& arity) {
    ParsedArgs parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() > 1 && a[0] == '-' && !parseFloat(a)) {
            const std::string key = a.substr(a.find_first_not_of('-'));
            if (std::find(valueless.begin(), valueless.end(), key) != valueless.end()) {
                parsed.options[key] = "";
                continue;
            }
            const auto several = arity.find(key);
            const size_t count = several == arity.end() ? 1 : static_cast<size_t>(several->second);
            const auto looksLikeOption = [](const std::string& t) {
                return t.size() > 1 && t[0] == '-' && !parseFloat(t);
            };
            // For a multi-value option, a value that looks like an option also counts as missing.
            // A single-value option takes the next token whatever it is.
            bool missing = i + count >= args.size();
            for (size_t k = 1; !missing && several != arity.end() && k <= count; ++k)
                missing = looksLikeOption(args[i + k]);
            if (missing) {
                parsed.error = count == 1 ? "option " + a + " needs a value"
                                          : "option " + a + " needs " + std::to_string(count) + " values";
                return parsed;
            }
            if (several != arity.end()) {
                parsed.lists[key].assign(args.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                         args.begin() + static_cast<std::ptrdiff_t>(i + 1 + count));
                parsed.options[key] = args[i + 1];
                // Skips the consumed values; the loop's ++i then steps past the last of them.
                i += count;
                continue;
            }
            parsed.options[key] = args[++i];
        } else {
            parsed.positional.push_back(a);
        }
    }
    return parsed;
}

// Accepts only base-10 text that strtol consumes to the end and that lies from -2147483647 to
// 2147483647; leading spaces are taken by strtol, and trailing ones make it fail.
std::optional<int> parseInt(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < -2147483647L || v > 2147483647L) return std::nullopt;
    return static_cast<int>(v);
}

// Overflow sets errno and fails, while "inf" and "nan", which strtof reads, are accepted; this is
// also why parseArgs treats "-inf" as positional.
std::optional<float> parseFloat(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const float v = std::strtof(text.c_str(), &end);
    if (errno != 0 || *end != '\0') return std::nullopt;
    return v;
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
    // The fraction is clamped to 0..1 and truncated, so 0.999 shows 99; 0.531 and 0.538 draw the
    // line only once. The carriage return redraws it in place.
    const int percent = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100.0);
    if (percent != lastPercent_) {
        lastPercent_ = percent;
        std::fprintf(stderr, "\r%s %3d%%", title_.c_str(), percent);
        std::fflush(stderr);
    }
    return true;
}

}  // namespace vardel::cli
