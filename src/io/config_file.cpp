#include "io/config_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <utility>

#include "analysis/embedding.h"
#include "analysis/line_abstraction.h"
#include "analysis/memory_guard.h"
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

Outcome writeAbstractionMapFile(const std::string& path, const std::vector<int32_t>& abstractIndex,
                                AtomicFileGroup* group) {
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
    return out.finish(group);
}

Outcome readAbstractionMapFile(const std::string& path, int expectedCount, int lineCount,
                               std::vector<int32_t>& abstractIndex) {
    return guardedRead(path, [&]() -> Outcome {
        TextReader in;
        Outcome step = in.open(path);
        if (!step.ok()) return step;
        if (!(step = readHeaderWord(in, "AR", "an abstraction map file")).ok()) return step;
        int32_t n = 0;
        if (!(step = readCount(in, "the fiber count", n)).ok()) return step;
        // A set saved before any abstraction has no lines and an empty map.
        if (n == 0 && lineCount == 0) {
            abstractIndex.clear();
            return Outcome::done();
        }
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
    });
}

namespace {

// What a configuration file carries of one list: its fibers, embedding and
// closest-point table.
struct SavedList {
    const std::vector<Fiber>& fibers;
    const std::vector<Point2>& embedding;
    const std::vector<float>& table;
};

const std::vector<Fiber> kNoFibers;
const std::vector<Point2> kNoPoints;
const std::vector<float> kNoTable;
const std::vector<int32_t> kNoMap;

}  // namespace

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

    // A set never abstracted has only its current lists: they are the
    // original part, and the abstract part is empty, so that the file reads
    // back as the set that was shown.
    const bool abstracted = set.abstractionAvailable != 0;
    const SavedList original =
        abstracted ? SavedList{set.originalFibers, set.originalEmbedding, set.originalClosestPointDistances}
                   : SavedList{set.fibers, set.embedding, set.closestPointDistances};
    const SavedList abstract =
        abstracted ? SavedList{set.abstractFibers, set.abstractEmbedding, set.abstractClosestPointDistances}
                   : SavedList{kNoFibers, kNoPoints, kNoTable};
    const std::vector<int32_t>& map = abstracted ? set.abstractIndex : kNoMap;
    const bool originalTable = abstracted || set.distancesValid != 0;

    // Every file is written aside first; the companions are put in place
    // before the configuration file that names them, and only when all of
    // them were written: a failure leaves every previous file as it was.
    AtomicFileGroup group;
    std::vector<std::string> names;
    auto companion = [&](const std::string& name, const auto& write) {
        names.push_back(name);
        if (!report.outcome.ok()) return;
        const Outcome written = write(paths.folder + name);
        if (!written.ok()) report.outcome = written;
    };
    // A part the set lacks, or that does not fit its list, is written empty
    // (it could not be read back otherwise) and named in the report.
    auto lacking = [&](const std::string& name, const std::string& what) {
        report.skipped.push_back(name + ": " + what + ", so an empty one was written");
    };
    auto writeList = [&](const std::string& base, const SavedList& list, bool hasTable, const char* which) {
        const int n = static_cast<int>(list.fibers.size());
        companion(base + ".hhr", [&](const std::string& p) { return writeFiberExportFile(p, list.fibers, &group); });
        companion(base + ".mds", [&](const std::string& p) {
            if (list.embedding.size() == list.fibers.size())
                return writeEmbeddingFile(p, list.embedding, &group);
            lacking(base + ".mds", std::string("the ") + which + " fibers have no embedding");
            return writeEmbeddingFile(p, {}, &group);
        });
        companion(base + ".dm", [&](const std::string& p) {
            if (hasTable && list.table.size() == static_cast<size_t>(n) * static_cast<size_t>(n))
                return writeDistanceMatrixFile(p, list.table, n, &group);
            lacking(base + ".dm", std::string("the ") + which + " fibers have no distance matrix");
            return writeDistanceMatrixFile(p, {}, 0, &group);
        });
    };
    writeList(paths.base + "_original", original, originalTable, "original");
    writeList(paths.base + "_abstract", abstract, true, "abstract");
    companion(paths.base + ".ar", [&](const std::string& p) {
        // A map for another number of fibers could not be read back.
        if (map.size() == original.fibers.size() || !abstracted)
            return writeAbstractionMapFile(p, map, &group);
        lacking(paths.base + ".ar", "the abstraction map does not match the original fibers");
        return writeAbstractionMapFile(p, {}, &group);
    });
    // Notes on a save that did not happen would only confuse.
    auto failed = [&report] {
        report.skipped.clear();
        return report;
    };
    if (!report.outcome.ok()) return failed();

    TextWriter conf;
    report.outcome = conf.open(paths.configPath);
    if (!report.outcome.ok()) return failed();
    // Lines 1-2: each list's fiber count and that of the embedding written for it.
    for (const SavedList* list : {&original, &abstract}) {
        const size_t n = list->fibers.size();
        conf.integer(static_cast<int32_t>(n));
        conf.character('\t');
        conf.integer(static_cast<int32_t>(list->embedding.size() == n ? n : 0));
        conf.character('\n');
    }
    conf.real(set.center[0]);
    conf.character('\t');
    conf.real(set.center[1]);
    conf.character('\t');
    conf.real(set.center[2]);
    conf.character('\n');
    conf.real(set.scale);
    conf.character('\n');
    for (const std::string& name : names) {
        conf.text(name);
        conf.character('\n');
    }
    report.outcome = conf.finish(&group);
    if (report.outcome.ok()) report.outcome = group.commit();
    return report.outcome.ok() ? report : failed();
}

namespace {

// Tables a read leaves in memory: for the original list its three tables,
// the three copies the switch to it makes and the derived one; for the
// abstract list its three tables.
constexpr int kOriginalTables = 7;
constexpr int kAbstractTables = 3;

// Refuses a distance table before it is read when the tables the whole read
// will hold do not fit in the memory available.
Outcome configurationTablesFit(int originalCount, int abstractCount) {
    const std::optional<uint64_t> available = availableTableBytes();
    if (!available) return Outcome::done();
    auto bytes = [](int n, int tables) {
        const long double count = static_cast<long double>(std::max(n, 0));
        return count * count * sizeof(float) * tables;
    };
    const long double needed = bytes(originalCount, kOriginalTables) + bytes(abstractCount, kAbstractTables);
    if (needed <= static_cast<long double>(*available)) return Outcome::done();
    constexpr long double kMiB = 1024.0L * 1024.0L;
    return Outcome::failed(
        "Not enough memory for the distance tables of " + std::to_string(originalCount) +
        " original fibers and " + std::to_string(abstractCount) + " abstract lines: they need " +
        std::to_string(static_cast<uint64_t>(needed / kMiB) + 1) + " MB, " +
        std::to_string(*available / (1024 * 1024)) + " MB are available.");
}

// A file name longer than this cannot exist (NAME_MAX of the usual file
// systems); opening it would fail anyway, with the whole name in the message.
constexpr size_t kMaxFileNameLength = 255;

Outcome readConfiguration(FiberSet& set, const std::string& path, uint32_t seed,
                          const std::function<void(FiberSet&)>& initIllumination,
                          std::vector<std::string>& skipped) {
    TextReader conf;
    if (Outcome o = conf.open(path); !o.ok()) return o;

    // Lines 1-4. The counts are checked as numbers only: the companions
    // bring the real counts.
    int32_t counts[4] = {};
    const char* const countNames[4] = {"the original fiber count", "the original embedding count",
                                       "the abstract fiber count", "the abstract embedding count"};
    for (int k = 0; k < 4; ++k)
        if (!conf.readInt(counts[k])) return conf.fail(countNames[k]);
    std::array<float, 3> center{};
    float scale = 0.0f;
    const char* const axisNames[3] = {"the centre's x", "the centre's y", "the centre's z"};
    for (int k = 0; k < 3; ++k)
        if (!conf.readFloat(center[k])) return conf.fail(axisNames[k]);
    if (!conf.readFloat(scale)) return conf.fail("the scale");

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
            if (conf.ended())
                skipped.push_back(std::string("(no name for ") + kCompanionRoles[k] + ")");
            else
                skipped.push_back(conf.fail(std::string("the name of ") + kCompanionRoles[k]).message);
            continue;
        }
        if (name.size() > kMaxFileNameLength) {
            skipped.push_back(cutForMessage(name) + ": longer than any file name (" +
                              std::to_string(name.size()) + " characters)");
            continue;
        }
        if (!isBareFileName(name)) {
            skipped.push_back(cutForMessage(name) + ": not a file name in the configuration file's folder");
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
                const int originalCount = listCount(originals, set.originalFibers);
                read = configurationTablesFit(originalCount, k < 3 ? 0 : listCount(abstracts, set.abstractFibers));
                std::vector<float> table;
                if (read.ok()) read = readDistanceTable(file, listCount(part, currentFibers), false, table);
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
        if (!read.ok()) skipped.push_back(cutForMessage(name) + ": " + read.message);
    }

    // The new state is built on a set of its own and replaces the old one
    // whole once complete: running out of memory on the way leaves the old
    // set as it was. Parts not read keep (a copy of) their previous value;
    // one that no longer fits its list is dropped, since a kept embedding or
    // table of another size would be read past its end.
    FiberSet staged;
    const bool originalTableRead = originals.table.has_value();
    const bool abstractTableRead = abstracts.table.has_value();
    auto take = [](auto& read, const auto& current) { return read ? std::move(*read) : current; };
    staged.originalFibers = take(originals.fibers, set.originalFibers);
    staged.abstractFibers = take(abstracts.fibers, set.abstractFibers);

    auto fitList = [&skipped](const std::vector<Fiber>& fibers, auto& read, const std::vector<Point2>& keptEmbedding,
                              std::vector<Point2>& embedding, const std::vector<float>& keptTable,
                              std::vector<float>& table, const std::string& which) {
        const size_t n = fibers.size();
        if (read.embedding) {
            embedding = std::move(*read.embedding);
        } else if (keptEmbedding.size() == n) {
            embedding = keptEmbedding;
        } else if (!keptEmbedding.empty()) {
            skipped.push_back("(the previous " + which + " embedding does not fit the fibers and was dropped)");
        }
        if (read.table) {
            table = std::move(*read.table);
        } else if (keptTable.size() == n * n) {
            table = keptTable;
        } else if (!keptTable.empty()) {
            skipped.push_back("(the previous " + which + " distance table does not fit the fibers and was dropped)");
        }
    };
    fitList(staged.originalFibers, originals, set.originalEmbedding, staged.originalEmbedding,
            set.originalClosestPointDistances, staged.originalClosestPointDistances, "original");
    fitList(staged.abstractFibers, abstracts, set.abstractEmbedding, staged.abstractEmbedding,
            set.abstractClosestPointDistances, staged.abstractClosestPointDistances, "abstract");
    const std::vector<int32_t>& indices = map ? *map : set.abstractIndex;
    bool mapFits = indices.size() == staged.originalFibers.size();
    for (int32_t line : indices)
        mapFits = mapFits && line >= 0 && line < static_cast<int32_t>(staged.abstractFibers.size());
    if (mapFits)
        staged.abstractIndex = map ? std::move(*map) : set.abstractIndex;
    else if (!indices.empty())
        skipped.push_back("(the previous abstraction map does not fit the fibers and was dropped)");

    // A table read from a companion comes without its profile and FA
    // companions: those are zero. A kept table keeps its own.
    auto sideTable = [](bool read, const std::vector<float>& current, size_t size) {
        return !read && current.size() == size ? current : std::vector<float>(size, 0.0f);
    };
    const size_t originalSize = staged.originalClosestPointDistances.size();
    const size_t abstractSize = staged.abstractClosestPointDistances.size();
    staged.originalProfileDistances = sideTable(originalTableRead, set.originalProfileDistances, originalSize);
    staged.originalFaDistances = sideTable(originalTableRead, set.originalFaDistances, originalSize);
    staged.abstractProfileDistances = sideTable(abstractTableRead, set.abstractProfileDistances, abstractSize);
    staged.abstractFaDistances = sideTable(abstractTableRead, set.abstractFaDistances, abstractSize);
    staged.center = center;
    staged.scale = scale;
    staged.labels.assign(staged.originalFibers.size(), -1);
    staged.classCount = 0;

    // The illumination state (its textures) goes along and comes back if
    // the switch runs out of memory.
    staged.illumination = std::move(set.illumination);
    try {
        if (initIllumination) initIllumination(staged);
        staged.abstractionAvailable = 1;
        staged.distancesValid = 1;
        staged.abstractShown = 1;
        switchAbstraction(staged, seed);
        // Without abstract lines (a set saved before any abstraction) there
        // is no alternative to switch to: the set is as it was shown.
        if (staged.abstractFibers.empty()) staged.abstractionAvailable = 0;
    } catch (...) {
        set.illumination = std::move(staged.illumination);
        throw;
    }
    set = std::move(staged);
    return Outcome::done();
}

}  // namespace

ConfigurationReport readConfigurationFile(FiberSet& set, const std::string& path, uint32_t seed,
                                          const std::function<void(FiberSet&)>& initIllumination) {
    ConfigurationReport report;
    report.outcome = guardedRead(
        path, [&] { return readConfiguration(set, path, seed, initIllumination, report.skipped); });
    // Companions skipped on the way to a failure were never installed.
    if (!report.outcome.ok()) report.skipped.clear();
    return report;
}

}  // namespace vardel
