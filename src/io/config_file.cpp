#include "io/config_file.h"

#include <array>
#include <cctype>
#include <optional>
#include <utility>

#include "analysis/embedding.h"
#include "analysis/line_abstraction.h"
#include "data/fiber_set.h"
#include "io/data_files.h"
#include "io/text_reader.h"
#include "io/text_writer.h"

namespace vardel {
namespace {

constexpr int kCompanionCount = 7;

// What the seven companion names of a configuration file hold, in order.
const char* const kCompanionRoles[kCompanionCount] = {
    "the original fibers",       "the original embedding", "the original distance table",
    "the abstract fibers",       "the abstract embedding", "the abstract distance table",
    "the abstraction map",
};

size_t lastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

bool holdsWhiteSpace(const std::string& text) {
    for (unsigned char c : text)
        if (std::isspace(c)) return true;
    return false;
}

// One fiber list with its embedding and closest-point table, as a
// configuration file carries it.
struct ListPart {
    std::optional<std::vector<Fiber>> fibers;
    std::optional<std::vector<Point2>> embedding;
    std::optional<std::vector<float>> table;
};

}  // namespace

std::string ConfigurationReport::skippedMessage() const {
    if (skipped.empty()) return {};
    std::string text = "These companion files of the configuration file were skipped:";
    for (const std::string& s : skipped) text += "\n" + s;
    return text;
}

ConfigurationPaths configurationPaths(const std::string& chosenPath) {
    ConfigurationPaths paths;
    const size_t separator = lastSeparator(chosenPath);
    const size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    paths.folder = chosenPath.substr(0, nameStart);
    const std::string name = chosenPath.substr(nameStart);
    const size_t dot = name.find_last_of('.');
    paths.base = dot == std::string::npos ? name : name.substr(0, dot);
    paths.configPath = paths.folder + paths.base + ".conf";
    return paths;
}

bool isBareFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

Outcome writeAbstractionMapFile(const std::string& path, const std::vector<int32_t>& abstractIndex) {
    TextWriter out;
    Outcome opened = out.open(path);
    if (!opened.ok()) return opened;
    out.text("AR\n");
    out.integer(static_cast<int32_t>(abstractIndex.size()));
    out.character('\n');
    for (int32_t line : abstractIndex) {
        out.integer(line);
        out.character('\t');
    }
    return out.finish();
}

Outcome readAbstractionMapFile(const std::string& path, int expectedCount, int lineCount,
                               std::vector<int32_t>& abstractIndex) {
    TextReader in;
    Outcome step = in.open(path);
    if (!step.ok()) return step;
    if (!(step = readHeaderWord(in, "AR", "an abstraction map file")).ok()) return step;
    int32_t n = 0;
    if (!(step = readCount(in, "the fiber count", n)).ok()) return step;
    if (n != expectedCount)
        return in.reject("the map is for " + std::to_string(n) + " fibers, the list has " +
                         std::to_string(expectedCount));
    if (!(step = checkRoomFor(in, static_cast<uint64_t>(n), n)).ok()) return step;
    std::vector<int32_t> read(n);
    for (int i = 0; i < n; ++i) {
        if (!in.readInt(read[i])) return in.fail("the line of fiber " + std::to_string(i));
        if (read[i] < 0 || read[i] >= lineCount)
            return in.reject("fiber " + std::to_string(i) + " is mapped to line " +
                             std::to_string(read[i]) + ", but there are " +
                             std::to_string(lineCount) + " lines");
    }
    abstractIndex = std::move(read);
    return Outcome::done();
}

ConfigurationReport writeConfigurationFile(const FiberSet& set, const std::string& chosenPath) {
    ConfigurationReport report;
    const ConfigurationPaths paths = configurationPaths(chosenPath);
    if (holdsWhiteSpace(paths.base)) {
        report.outcome = Outcome::failed(
            "The name \"" + paths.base +
            "\" contains a blank. A configuration file names its companion files as single "
            "words, so it could not be read back. Please choose a name without blanks.");
        return report;
    }

    TextWriter conf;
    report.outcome = conf.open(paths.configPath);
    if (!report.outcome.ok()) return report;

    const int originalCount = static_cast<int>(set.originalFibers.size());
    const int abstractCount = static_cast<int>(set.abstractFibers.size());
    conf.integer(originalCount);
    conf.character('\t');
    conf.integer(static_cast<int32_t>(set.originalEmbedding.size()));
    conf.character('\n');
    conf.integer(abstractCount);
    conf.character('\t');
    conf.integer(static_cast<int32_t>(set.abstractEmbedding.size()));
    conf.character('\n');
    conf.real(set.center[0]);
    conf.character('\t');
    conf.real(set.center[1]);
    conf.character('\t');
    conf.real(set.center[2]);
    conf.character('\n');
    conf.real(set.scale);
    conf.character('\n');

    auto companion = [&](const std::string& name, const auto& write) {
        conf.text(name);
        conf.character('\n');
        const Outcome written = write(paths.folder + name);
        if (!written.ok()) report.skipped.push_back(name + ": " + written.message);
    };
    const std::string original = paths.base + "_original";
    const std::string abstract = paths.base + "_abstract";
    companion(original + ".hhr",
              [&](const std::string& p) { return writeFiberExportFile(p, set.originalFibers); });
    companion(original + ".mds",
              [&](const std::string& p) { return writeEmbeddingFile(p, set.originalEmbedding); });
    companion(original + ".dm", [&](const std::string& p) {
        return writeDistanceMatrixFile(p, set.originalClosestPointDistances, originalCount);
    });
    companion(abstract + ".hhr",
              [&](const std::string& p) { return writeFiberExportFile(p, set.abstractFibers); });
    companion(abstract + ".mds",
              [&](const std::string& p) { return writeEmbeddingFile(p, set.abstractEmbedding); });
    companion(abstract + ".dm", [&](const std::string& p) {
        return writeDistanceMatrixFile(p, set.abstractClosestPointDistances, abstractCount);
    });
    companion(paths.base + ".ar", [&](const std::string& p) {
        // A map for another number of fibers could not be read back.
        if (set.abstractIndex.size() != set.originalFibers.size())
            return Outcome::failed("the abstraction map does not match the original fibers");
        return writeAbstractionMapFile(p, set.abstractIndex);
    });

    report.outcome = conf.finish();
    return report;
}

ConfigurationReport readConfigurationFile(FiberSet& set, const std::string& path, uint32_t seed,
                                          const std::function<void(FiberSet&)>& initIllumination) {
    ConfigurationReport report;
    TextReader conf;
    report.outcome = conf.open(path);
    if (!report.outcome.ok()) return report;

    // Lines 1-4. The counts are checked as numbers only: the companions
    // bring the real counts.
    int32_t counts[4] = {};
    const char* const countNames[4] = {"the original fiber count", "the original embedding count",
                                       "the abstract fiber count", "the abstract embedding count"};
    for (int k = 0; k < 4; ++k)
        if (!conf.readInt(counts[k])) {
            report.outcome = conf.fail(countNames[k]);
            return report;
        }
    std::array<float, 3> center{};
    float scale = 0.0f;
    const char* const axisNames[3] = {"the centre's x", "the centre's y", "the centre's z"};
    for (int k = 0; k < 3; ++k)
        if (!conf.readFloat(center[k])) {
            report.outcome = conf.fail(axisNames[k]);
            return report;
        }
    if (!conf.readFloat(scale)) {
        report.outcome = conf.fail("the scale");
        return report;
    }

    const size_t separator = lastSeparator(path);
    const std::string folder = separator == std::string::npos ? "" : path.substr(0, separator + 1);

    // Each companion is read aside; the set changes only once all are read.
    ListPart originals, abstracts;
    std::optional<std::vector<int32_t>> map;
    auto listCount = [&](const ListPart& part, const std::vector<Fiber>& current) {
        return static_cast<int>(part.fibers ? part.fibers->size() : current.size());
    };
    for (int k = 0; k < kCompanionCount; ++k) {
        std::string name;
        if (!conf.readWord(name)) {
            report.skipped.push_back(std::string("(no name for ") + kCompanionRoles[k] + ")");
            continue;
        }
        if (!isBareFileName(name)) {
            report.skipped.push_back(name + ": not a file name in the configuration file's folder");
            continue;
        }
        const std::string file = folder + name;
        ListPart& part = k < 3 ? originals : abstracts;
        const std::vector<Fiber>& currentFibers = k < 3 ? set.originalFibers : set.abstractFibers;
        Outcome read;
        switch (k % 3 + (k == 6 ? 3 : 0)) {
            case 0: {
                std::vector<Fiber> fibers;
                read = readFiberExportFile(file, fibers);
                if (read.ok()) part.fibers = std::move(fibers);
                break;
            }
            case 1: {
                std::vector<Point2> points;
                read = readEmbeddingPoints(file, listCount(part, currentFibers), points);
                if (read.ok()) {
                    normaliseEmbedding(points);
                    part.embedding = std::move(points);
                }
                break;
            }
            case 2: {
                std::vector<float> table;
                read = readDistanceTable(file, listCount(part, currentFibers), false, table);
                if (read.ok()) part.table = std::move(table);
                break;
            }
            default: {
                std::vector<int32_t> indices;
                read = readAbstractionMapFile(file, listCount(originals, set.originalFibers),
                                              listCount(abstracts, set.abstractFibers), indices);
                if (read.ok()) map = std::move(indices);
                break;
            }
        }
        if (!read.ok()) report.skipped.push_back(name + ": " + read.message);
    }

    // Install. Parts not read keep their previous value; one that no longer
    // fits its list is dropped, since a kept embedding or table of another
    // size would be read past its end.
    const bool originalTableRead = originals.table.has_value();
    const bool abstractTableRead = abstracts.table.has_value();
    auto take = [](auto& read, auto& current) { return read ? std::move(*read) : std::move(current); };
    std::vector<Fiber> originalFibers = take(originals.fibers, set.originalFibers);
    std::vector<Point2> originalEmbedding = take(originals.embedding, set.originalEmbedding);
    std::vector<float> originalTable = take(originals.table, set.originalClosestPointDistances);
    std::vector<Fiber> abstractFibers = take(abstracts.fibers, set.abstractFibers);
    std::vector<Point2> abstractEmbedding = take(abstracts.embedding, set.abstractEmbedding);
    std::vector<float> abstractTable = take(abstracts.table, set.abstractClosestPointDistances);
    std::vector<int32_t> abstractIndex = take(map, set.abstractIndex);

    auto fitList = [&report](const std::vector<Fiber>& fibers, std::vector<Point2>& embedding,
                             std::vector<float>& table, const std::string& which) {
        const size_t n = fibers.size();
        if (embedding.size() != n) {
            if (!embedding.empty())
                report.skipped.push_back("(the previous " + which +
                                         " embedding does not fit the fibers and was dropped)");
            embedding.clear();
        }
        if (table.size() != n * n) {
            if (!table.empty())
                report.skipped.push_back("(the previous " + which +
                                         " distance table does not fit the fibers and was dropped)");
            table.clear();
        }
    };
    fitList(originalFibers, originalEmbedding, originalTable, "original");
    fitList(abstractFibers, abstractEmbedding, abstractTable, "abstract");
    bool mapFits = abstractIndex.size() == originalFibers.size();
    for (int32_t line : abstractIndex)
        mapFits = mapFits && line >= 0 && line < static_cast<int32_t>(abstractFibers.size());
    if (!mapFits) {
        if (!abstractIndex.empty())
            report.skipped.push_back("(the previous abstraction map does not fit the fibers and was dropped)");
        abstractIndex.clear();
    }

    // Everything sized for the previous fibers (linkage, class curves,
    // tables, embedding) goes; the new state replaces it whole.
    // A table read from a companion comes without its profile and FA
    // companions: those are zero. A kept table keeps its own.
    auto sideTables = [](bool read, std::vector<float>& current, size_t size) {
        std::vector<float> table = read ? std::vector<float>() : std::move(current);
        if (table.size() != size) table.assign(size, 0.0f);
        return table;
    };
    std::vector<float> originalProfile =
        sideTables(originalTableRead, set.originalProfileDistances, originalTable.size());
    std::vector<float> originalFa = sideTables(originalTableRead, set.originalFaDistances, originalTable.size());
    std::vector<float> abstractProfile =
        sideTables(abstractTableRead, set.abstractProfileDistances, abstractTable.size());
    std::vector<float> abstractFa = sideTables(abstractTableRead, set.abstractFaDistances, abstractTable.size());

    set.discardAnalysisResults();
    set.originalFibers = std::move(originalFibers);
    set.originalEmbedding = std::move(originalEmbedding);
    set.originalClosestPointDistances = std::move(originalTable);
    set.originalProfileDistances = std::move(originalProfile);
    set.originalFaDistances = std::move(originalFa);
    set.abstractFibers = std::move(abstractFibers);
    set.abstractEmbedding = std::move(abstractEmbedding);
    set.abstractClosestPointDistances = std::move(abstractTable);
    set.abstractProfileDistances = std::move(abstractProfile);
    set.abstractFaDistances = std::move(abstractFa);
    set.abstractIndex = std::move(abstractIndex);
    set.center = center;
    set.scale = scale;

    set.labels.assign(set.originalFibers.size(), -1);
    set.classCount = 0;
    if (initIllumination) initIllumination(set);
    set.abstractionAvailable = 1;
    set.distancesValid = 1;
    set.abstractShown = 1;
    switchAbstraction(set, seed);
    report.outcome = Outcome::done();
    return report;
}

}  // namespace vardel
