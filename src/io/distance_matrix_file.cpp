/*
 * Reads and writes the distance-matrix format. readDistanceTable parses a whole table into a local
 * vector inside guardedRead. readDistanceMatrixFile uses it, then installs that table with zero
 * profile and FA tables and derives the mean over them, swapping the old tables back if that
 * throws. The writer checks the table's size, then writes the header, count, separator word and
 * rows of tab-terminated values, and finishes aside through TextWriter.
 */
#include "analysis/distance_matrix.h"
#include "analysis/memory_guard.h"
#include "io/data_files.h"
#include "io/text_reader.h"
#include "io/text_writer.h"

namespace vardel {

Outcome readDistanceTable(const std::string& path, int expectedCount, bool checkSeparator,
                          std::vector<float>& table) {
    return guardedRead(path, [&]() -> Outcome {
        TextReader in;
        if (Outcome o = in.open(path); !o.ok()) return o;
        if (Outcome o = readHeaderWord(in, "DM", "a distance-matrix file"); !o.ok()) return o;
        int32_t n = 0;
        if (Outcome o = readCount(in, "the fiber count", n); !o.ok()) return o;
        if (n != expectedCount)
            return in.reject("the table is for " + std::to_string(n) + " fibers but the data set has " +
                             std::to_string(expectedCount));
        // Computed in 64 bits so the square cannot overflow; n 3 gives 9 entries.
        const uint64_t total = uint64_t(n) * uint64_t(n);
        if (Outcome o = checkRoomFor(in, total + 1, n); !o.ok()) return o;  // the separator and the table
        std::string separator;
        if (!in.readWord(separator)) return in.fail("the separator word \"SPACE\"");
        // Only the first character counts, so "SPACE" and "S" both pass.
        if (checkSeparator && separator.compare(0, 1, "S") != 0)
            return in.reject("the separator word \"" + cutForMessage(separator) +
                             "\" does not begin with \"S\"");

        std::vector<float> read(total);
        for (uint64_t k = 0; k < total; ++k) {
            // Entry k is row k / n, column k % n: with n 4, k 6 names [1][2].
            if (!in.readFloat(read[k]))
                return in.fail("entry [" + std::to_string(k / uint64_t(n)) + "][" +
                               std::to_string(k % uint64_t(n)) + "]");
        }
        // The caller's table is replaced only after every entry was read.
        table = std::move(read);
        return Outcome::done();
    });
}

Outcome readDistanceMatrixFile(const std::string& path, FiberSet& set) {
    // The file's table, two zero tables and the derived one are new N x N
    // tables, as a computed matrix's are. Refusing up front keeps a large
    // file from failing an allocation after the first tables were installed.
    constexpr int kTablesAtOnce = 4;
    return guardedRead(path, [&]() -> Outcome {
        if (Outcome fit = checkTablesFit(set.fiberCount(), kTablesAtOnce); !fit.ok())
            return Outcome::failed(quotedPath(path) + ": " + fit.message);
        std::vector<float> table;
        if (Outcome o = readDistanceTable(path, set.fiberCount(), true, table); !o.ok()) return o;
        std::vector<float> profile(table.size(), 0.0f), fa(table.size(), 0.0f);
        // The mean is derived over the new tables in place; should that run
        // out of memory, the old tables go back.
        set.closestPointDistances.swap(table);
        set.profileDistances.swap(profile);
        set.faDistances.swap(fa);
        try {
            deriveMean(set);
        } catch (...) {
            // Swapping again restores the previous tables before the exception is rethrown
            // unchanged.
            set.closestPointDistances.swap(table);
            set.profileDistances.swap(profile);
            set.faDistances.swap(fa);
            throw;
        }
        // Marked valid only once the mean was derived.
        set.distancesValid = 1;
        return Outcome::done();
    });
}

Outcome writeDistanceMatrixFile(const std::string& path, const std::vector<float>& table, int n,
                                AtomicFileGroup* group) {
    // A negative n or a size other than n x n writes nothing.
    if (n < 0 || table.size() != uint64_t(n) * uint64_t(n))
        return Outcome::failed("Cannot write " + quotedPath(path) + ": the table does not hold " +
                               std::to_string(n) + " x " + std::to_string(n) + " values");
    TextWriter out;
    if (Outcome o = out.open(path); !o.ok()) return o;
    out.text("DM\n");
    out.integer(n);
    out.text("\nSPACE\n");
    const size_t rows = static_cast<size_t>(n);
    for (size_t i = 0; i < rows; ++i) {
        for (size_t j = 0; j < rows; ++j) {
            // Row-major: value i,j sits at i * n + j.
            out.real(table[i * rows + j]);
            out.character('\t');
        }
        out.character('\n');
    }
    return out.finish(group);
}

}  // namespace vardel
