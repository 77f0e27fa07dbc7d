#include <algorithm>

#include "io/data_files.h"
#include "io/result_colours.h"
#include "io/text_reader.h"
#include "io/text_writer.h"

namespace vardel {

namespace {

Outcome readResultFileUnguarded(const std::string& path, FiberSet& set) {
    TextReader in;
    if (Outcome o = in.open(path); !o.ok()) return o;
    if (Outcome o = readHeaderWord(in, "RES", "a result file"); !o.ok()) return o;
    int32_t n = 0;
    if (Outcome o = readCount(in, "the fiber count", n); !o.ok()) return o;
    if (n != set.fiberCount())
        return in.reject("the file has labels for " + std::to_string(n) + " fibers but the data set has " +
                         std::to_string(set.fiberCount()));
    if (Outcome o = checkRoomFor(in, uint64_t(n) + 1, n); !o.ok()) return o;

    int32_t classCount = 0;
    if (Outcome o = readCount(in, "the class count", classCount); !o.ok()) return o;
    if (classCount >= kMaxClassCount)
        return in.reject("the class count " + std::to_string(classCount) + " is not below the limit of " +
                         std::to_string(kMaxClassCount) + " classes");

    std::vector<int32_t> labels(static_cast<size_t>(n));
    int32_t largest = -1;
    for (int32_t i = 0; i < n; ++i) {
        int32_t label = 0;
        if (!in.readInt(label)) return in.fail("the label of fiber " + std::to_string(i));
        if (label < -1)
            return in.reject("the label " + std::to_string(label) + " of fiber " + std::to_string(i) +
                             " is below -1 (no class)");
        // Label L makes the class count at least L + 1.
        if (label >= kMaxClassCount - 1)
            return in.reject("the label " + std::to_string(label) + " of fiber " + std::to_string(i) +
                             " needs " + std::to_string(int64_t{label} + 1) +
                             " classes, which is not below the limit of " + std::to_string(kMaxClassCount) +
                             " classes");
        labels[static_cast<size_t>(i)] = label;
        largest = std::max(largest, label);
    }

    set.labels = std::move(labels);
    // Names belong to the labels they were given with: the sidecar brings
    // the new ones.
    set.classNames.clear();
    // Every class id in use must be below classCount: the class arrays and the
    // next new class are sized and numbered by it.
    set.classCount = std::max(classCount, largest + 1);
    return Outcome::done();
}

}  // namespace

Outcome readResultFile(const std::string& path, FiberSet& set) {
    return guardedRead(path, [&] { return readResultFileUnguarded(path, set); });
}

Outcome writeResultFile(const std::string& path, const std::vector<int32_t>& labels, int32_t classCount,
                        const std::vector<std::string>& classNames) {
    // Both files are written aside; the sidecar is put in place first, so
    // a new result never appears beside an old sidecar, not even for a
    // moment. A save cut short between the two renames leaves the new
    // sidecar beside the old result: its fingerprint of the labels does not
    // match them, and it is ignored with a warning.
    AtomicFileGroup group;
    AtomicFile sidecar;
    if (Outcome o = sidecar.open(classColoursPath(path)); !o.ok()) return o;
    sidecar.write(classColoursJson(labels, paletteColours(classCount, classNames)));
    if (Outcome o = sidecar.finish(); !o.ok()) return o;
    group.add(std::move(sidecar));

    TextWriter out;
    if (Outcome o = out.open(path); !o.ok()) return o;
    out.text("RES\n");
    out.integer(static_cast<int32_t>(labels.size()));
    out.character('\n');
    out.integer(classCount);
    out.character('\n');
    for (int32_t label : labels) {
        out.integer(label);
        out.character('\n');
    }
    if (Outcome o = out.finish(&group); !o.ok()) return o;
    return group.commit();
}

Outcome writeResultFile(const std::string& path, const FiberSet& set) {
    const size_t n = set.fibers.size();
    if (set.labels.size() == n) return writeResultFile(path, set.labels, set.classCount, set.classNames);
    // Labels never sized for this fiber list: the fibers without one have no class.
    std::vector<int32_t> labels(n, -1);
    std::copy_n(set.labels.begin(), std::min(n, set.labels.size()), labels.begin());
    return writeResultFile(path, labels, set.classCount, set.classNames);
}

}  // namespace vardel
