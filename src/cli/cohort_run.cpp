/*
 * Runs one cohort subject and turns it into text. It loads the subject's fibers, transfers the
 * atlas classes onto them, optionally computes along-tract profiles, then writes the subject's
 * profile, .res and .json files and builds its cohort.csv rows. Any failure on the way becomes
 * failedSubject's single row carrying the reason, so one subject never stops the run.
 * SubjectOutcome travels between processes through a length-prefixed encoding that keeps rows and
 * message apart. dealingOrder sets the order subjects are handed out, and writeCohortCsv joins the
 * rows process 0 collected.
 */
#include "cli/cohort_run.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>

#include "analysis/fa_statistics.h"
#include "analysis/tract_profile.h"
#include "cli/cli_support.h"
#include "common/atomic_file.h"
#include "data/fiber_set.h"
#include "data/scalar_field.h"
#include "io/data_files.h"
#include "io/json_document.h"
#include "io/json_value.h"
#include "io/scalar_field_image.h"
#include "io/tract_profile_file.h"
#include "selection/class_names.h"

namespace vardel::cli {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Shortest text that reads back as the same number; empty when there is
// no number (cohort.csv) - JSON writes null instead.
std::string exactText(double v) {
    // NaN and infinities return empty before to_chars is reached; without a format, to_chars
    // writes the shortest round-trip digits, e.g. "0.1" for 0.1.
    if (!std::isfinite(v)) return {};
    char digits[32];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    return std::string(digits, r.ptr);
}
std::string exactText(float v) { return std::isfinite(v) ? exactFloatText(v) : std::string(); }
std::string jsonNumber(double v) {
    const std::string t = exactText(v);
    return t.empty() ? "null" : t;
}

std::string pathOf(const std::string& outDir, const std::string& name) {
    return (std::filesystem::path(outDir) / name).string();
}

// Per class id 0 .. classCount - 1: fibers, mean length, mean FA (empty
// when the fibers keep no FA) and mean profile value.
struct ClassSummary {
    int fibers = 0;
    std::optional<float> meanLength, meanFa, profileMean;
};

std::vector<ClassSummary> summariseClasses(const FiberSet& set, const TractProfiles* profiles) {
    // One entry per class id, sized from classCount; a negative count gives none. A class with no
    // statistics row keeps 0 fibers and empty means.
    std::vector<ClassSummary> classes(static_cast<size_t>(std::max(set.classCount, 0)));
    const ClassStatisticsTable table = classStatistics(set);
    bool keepFa = table.hasFa;
    // FA is reported only when the table has it and every fiber keeps samples; a single fiber
    // without samples leaves mean_fa empty for all classes.
    for (const Fiber& f : set.fibers) keepFa = keepFa && !f.samples.empty();
    for (const ClassStatistics& row : table.rows) {
        // Rows without a class id, with an id at or beyond classCount, or with no fibers are
        // skipped.
        if (!row.classId || static_cast<size_t>(*row.classId) >= classes.size() || row.fibers == 0) continue;
        ClassSummary& s = classes[static_cast<size_t>(*row.classId)];
        s.fibers = static_cast<int>(row.fibers);
        s.meanLength = static_cast<float>(row.length.mean);
        if (keepFa && std::isfinite(row.fa.mean)) s.meanFa = static_cast<float>(row.fa.mean);
    }
    if (profiles) {
        for (const TractProfile& p : profiles->profiles) {
            if (p.classId < 0 || static_cast<size_t>(p.classId) >= classes.size()) continue;
            double sum = 0.0;
            int n = 0;
            // Non-finite node values are left out: nodes 1, NaN and 3 give a mean of 2. A profile
            // with no finite node leaves profileMean empty.
            for (const float v : p.mean)
                if (std::isfinite(v)) sum += v, ++n;
            if (n > 0) classes[static_cast<size_t>(p.classId)].profileMean = static_cast<float>(sum / n);
        }
    }
    return classes;
}

std::string optionalText(const std::optional<float>& v) { return v ? exactText(*v) : std::string(); }

std::string csvRow(const std::string& id, const std::string& classId, const std::string& name,
                   const std::string& fibers, const std::string& length, const std::string& fa,
                   const std::string* profile, const std::string& error) {
    // Only the id, name and error go through csvField; the numeric fields are written as given.
    // The optional profile column keeps the row as wide as cohortCsvHeader(profile).
    std::string row = csvField(id) + ',' + classId + ',' + csvField(name) + ',' + fibers + ',' + length + ',' + fa;
    if (profile) row += ',' + *profile;
    return row + ',' + csvField(error) + '\n';
}

std::string subjectJson(const CohortEntry& entry, const FiberSet& target, const AtlasRun& run,
                        const std::vector<ClassSummary>& classes, int unlabelled, int process, double loadSeconds,
                        double profileSeconds, double totalSeconds) {
    std::string j = "{\n";
    j += "  \"id\": " + jsonQuoted(entry.id) + ",\n";
    j += "  \"fibers\": " + jsonQuoted(entry.fibers) + ",\n";
    j += "  \"image\": " + (entry.image.empty() ? std::string("null") : jsonQuoted(entry.image)) + ",\n";
    j += "  \"fiber_count\": " + std::to_string(target.fiberCount()) + ",\n";
    if (const auto& r = run.registration) {
        j += "  \"alignment\": {\n    \"map\": [";
        for (size_t k = 0; k < r->map.size(); ++k) j += (k ? ", " : "") + jsonNumber(r->map[k]);
        j += "],\n";
        j += "    \"initial_distance\": " + jsonNumber(r->initialDistance) + ",\n";
        j += "    \"final_distance\": " + jsonNumber(r->finalDistance) + ",\n";
        j += "    \"start\": " + std::to_string(r->start) + ",\n";
        j += "    \"evaluations\": " + std::to_string(r->evaluations) + ",\n";
        j += "    \"bundle_spread\": " + jsonNumber(r->bundleSpread) + ",\n";
        j += std::string("    \"doubtful\": ") + (r->doubtful ? "true" : "false") + "\n  },\n";
    } else {
        j += "  \"alignment\": null,\n";
    }
    j += "  \"mean_distance\": " + jsonNumber(run.distanceAfterAlignment) + ",\n";
    j += "  \"prototypes\": " + std::to_string(run.report.prototypeCount) + ",\n";
    j += std::string("  \"nearest_prototype_only\": ") + (run.report.nearestPrototypeOnly ? "true" : "false") + ",\n";
    j += "  \"classes\": [";
    for (size_t c = 0; c < classes.size(); ++c) {
        j += c ? ",\n    " : "\n    ";
        j += "{\"class\": " + std::to_string(c) + ", \"name\": " + jsonQuoted(className(target, static_cast<int>(c))) +
             ", \"fibers\": " + std::to_string(classes[c].fibers) + "}";
    }
    j += classes.empty() ? "],\n" : "\n  ],\n";
    j += "  \"unlabelled\": " + std::to_string(unlabelled) + ",\n";
    j += "  \"rejected\": " + std::to_string(run.report.rejected) + ",\n";
    j += "  \"seconds\": {\"load\": " + jsonNumber(loadSeconds) + ", \"align\": " + jsonNumber(run.alignSeconds) +
         ", \"transfer\": " + jsonNumber(run.transferSeconds) + ", \"profile\": " + jsonNumber(profileSeconds) +
         ", \"total\": " + jsonNumber(totalSeconds) + "},\n";
    j += "  \"process\": " + std::to_string(process) + "\n";
    return j + "}\n";
}

}  // namespace

std::string cohortCsvHeader(bool profile) {
    return std::string("subject,class,name,fibers,mean_length,mean_fa") + (profile ? ",profile_mean" : "") +
           ",error\n";
}

SubjectOutcome failedSubject(const CohortEntry& entry, const std::string& reason, bool profile) {
    const std::string empty;
    SubjectOutcome out;
    // One row with every class field empty and the reason in the error column; the profile column
    // appears only when profiling, so the row still matches the header.
    out.rows = csvRow(entry.id, empty, empty, empty, empty, empty, profile ? &empty : nullptr, reason);
    out.message = reason;
    return out;
}

SubjectOutcome runCohortSubject(const CohortEntry& entry, const FiberSet& atlas, const CohortOptions& options) {
    // A line that failed to parse fails here, before any file is touched.
    if (entry.error) return failedSubject(entry, *entry.error, options.profile);
    const auto start = Clock::now();
    NoProgress quiet;
    FiberSet target;
    if (Outcome o = loadFiberInput(target, entry.fibers); !o.ok()) {
        // cohort.csv must say which file failed, whatever the reader named.
        const bool named = o.message.find(entry.fibers) != std::string::npos;
        return failedSubject(entry, named ? o.message : entry.fibers + ": " + o.message, options.profile);
    }
    if (target.fiberCount() == 0)
        return failedSubject(entry, entry.fibers + " holds no fibers", options.profile);
    const double loadSeconds = secondsSince(start);

    // Each subject moves a copy of its own, so that no subject depends on
    // those before it.
    FiberSet movedAtlas = atlas;
    const AtlasRun run = transferAtlasClasses(target, movedAtlas, options.atlas, quiet, quiet);
    if (!run.outcome.ok()) return failedSubject(entry, run.outcome.message, options.profile);

    const auto profileStart = Clock::now();
    TractProfiles profiles;
    if (options.profile) {
        ScalarField image;
        // Without an image, the profile samples the FA the fibers keep and is labelled "FA"; with
        // one, it uses the image and is labelled with the image's file name.
        ProfileScalar scalar{nullptr, "FA"};
        if (!entry.image.empty()) {
            if (Outcome o = readScalarField(entry.image, image); !o.ok())
                return failedSubject(entry, o.message, options.profile);
            scalar = {&image, std::filesystem::path(entry.image).filename().string()};
        }
        std::vector<ProfileGroup> groups = classGroups(target);
        // Groups with negative class ids, the unlabelled fibers, get no profile.
        std::erase_if(groups, [](const ProfileGroup& g) { return g.classId < 0; });
        if (Outcome o = computeTractProfiles(target, groups, scalar, options.nodes, quiet, profiles); !o.ok())
            return failedSubject(entry, o.message, options.profile);
    }
    const double profileSeconds = options.profile ? secondsSince(profileStart) : 0.0;

    const std::vector<ClassSummary> classes = summariseClasses(target, options.profile ? &profiles : nullptr);
    int unlabelled = 0;
    for (const int32_t l : target.labels) unlabelled += l < 0;

    SubjectOutcome out;
    out.ok = true;
    for (size_t c = 0; c < classes.size(); ++c) {
        const ClassSummary& s = classes[c];
        const std::string profileMean = optionalText(s.profileMean);
        out.rows += csvRow(entry.id, std::to_string(c), className(target, static_cast<int>(c)),
                           std::to_string(s.fibers), optionalText(s.meanLength), optionalText(s.meanFa),
                           options.profile ? &profileMean : nullptr, "");
    }
    const std::string empty;
    // The subject's rows end with class -1 for its unlabelled fibers, with empty mean columns.
    out.rows += csvRow(entry.id, "-1", "Unlabelled", std::to_string(unlabelled), empty, empty,
                       options.profile ? &empty : nullptr, "");

    // Files are written in the order profile, .res, .json. A failure at any step fails the whole
    // subject, though files already written stay on disk.
    if (options.profile)
        if (Outcome o = writeTractProfileCsv(pathOf(options.outDir, entry.id + "_profile.csv"), profiles); !o.ok())
            return failedSubject(entry, o.message, options.profile);
    if (Outcome o = writeResultFile(pathOf(options.outDir, entry.id + ".res"), target); !o.ok())
        return failedSubject(entry, o.message, options.profile);
    const std::string json = subjectJson(entry, target, run, classes, unlabelled, options.process, loadSeconds,
                                         profileSeconds, secondsSince(start));
    if (Outcome o = writeFileAtomically(pathOf(options.outDir, entry.id + ".json"), json); !o.ok())
        return failedSubject(entry, o.message, options.profile);

    // snprintf cuts the summary to fit the buffer.
    char line[160];
    std::snprintf(line, sizeof line, "%d fibers, %d classes, %d unlabelled (%d rejected), %.2f s", target.fiberCount(),
                  target.classCount, unlabelled, run.report.rejected, secondsSince(start));
    out.message = line;
    if (run.registration)
        if (const auto warning = alignmentWarning(*run.registration)) out.message += "; warning: " + *warning;
    return out;
}

// Largest fiber file first; a file whose size cannot be read counts as 0 and goes last. Lines with
// a parse error are left out and never dealt. The stable sort keeps list order among equal sizes:
// sizes 10, 30, 10 give the order 1, 0, 2.
std::vector<size_t> dealingOrder(const std::vector<CohortEntry>& entries) {
    std::vector<std::pair<uintmax_t, size_t>> sized;
    for (size_t k = 0; k < entries.size(); ++k) {
        if (entries[k].error) continue;
        std::error_code ec;
        const uintmax_t size = std::filesystem::file_size(entries[k].fibers, ec);
        sized.emplace_back(ec ? 0 : size, k);
    }
    std::stable_sort(sized.begin(), sized.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<size_t> order;
    for (const auto& s : sized) order.push_back(s.second);
    return order;
}

std::string encodeSubjectOutcome(const SubjectOutcome& outcome) {
    // The layout is '1' or '0' for ok, the byte length of the rows in decimal, a newline, the
    // rows, then the message to the end. A success with rows "a\n" and message "m" encodes as
    // "12\na\nm".
    return std::string(outcome.ok ? "1" : "0") + std::to_string(outcome.rows.size()) + '\n' + outcome.rows +
           outcome.message;
}

bool decodeSubjectOutcome(const std::string& bytes, SubjectOutcome& outcome) {
    // Refuses input shorter than three bytes, a first byte other than '0' or '1', a missing
    // newline, or a row length beyond the bytes that follow; on refusal `outcome` is left
    // untouched.
    if (bytes.size() < 3 || (bytes[0] != '0' && bytes[0] != '1')) return false;
    const size_t newline = bytes.find('\n');
    if (newline == std::string::npos) return false;
    const std::optional<int> size = parseInt(bytes.substr(1, newline - 1));
    if (!size || *size < 0 || static_cast<size_t>(*size) > bytes.size() - newline - 1) return false;
    outcome.ok = bytes[0] == '1';
    outcome.rows = bytes.substr(newline + 1, static_cast<size_t>(*size));
    outcome.message = bytes.substr(newline + 1 + static_cast<size_t>(*size));
    return true;
}

Outcome writeCohortCsv(const std::string& outDir, bool profile, const std::vector<SubjectOutcome>& outcomes) {
    std::string text = cohortCsvHeader(profile);
    // Rows follow the order of `outcomes`, which runCohort fills by entry index.
    for (const SubjectOutcome& o : outcomes) text += o.rows;
    return writeFileAtomically(pathOf(outDir, "cohort.csv"), text);
}

}  // namespace vardel::cli
