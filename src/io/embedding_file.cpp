#include "analysis/embedding.h"
#include "io/data_files.h"
#include "io/text_reader.h"
#include "io/text_writer.h"

namespace vardel {

Outcome readEmbeddingPoints(const std::string& path, int expectedCount, std::vector<Point2>& points) {
    return guardedRead(path, [&]() -> Outcome {
        TextReader in;
        if (Outcome o = in.open(path); !o.ok()) return o;
        if (Outcome o = readHeaderWord(in, "MDS", "an embedding file"); !o.ok()) return o;
        int32_t n = 0;
        if (Outcome o = readCount(in, "the point count", n); !o.ok()) return o;
        if (n != expectedCount)
            return in.reject("the file has " + std::to_string(n) + " points but the data set has " +
                             std::to_string(expectedCount) + " fibers");
        if (Outcome o = checkRoomFor(in, 2 * uint64_t(n), n); !o.ok()) return o;

        std::vector<Point2> read(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            Point2& p = read[static_cast<size_t>(i)];
            if (!in.readFloat(p.x)) return in.fail("x of point " + std::to_string(i));
            if (!in.readFloat(p.y)) return in.fail("y of point " + std::to_string(i));
        }
        points = std::move(read);
        return Outcome::done();
    });
}

Outcome readEmbeddingFile(const std::string& path, FiberSet& set, uint32_t seed) {
    return guardedRead(path, [&]() -> Outcome {
        std::vector<Point2> points;
        if (Outcome o = readEmbeddingPoints(path, set.fiberCount(), points); !o.ok()) return o;
        // The depths are drawn aside: the set changes only once nothing
        // more needs memory.
        FiberSet staged;
        staged.embedding = std::move(points);
        deriveEmbedding3D(staged, seed);
        set.embedding = std::move(staged.embedding);
        set.embedding3D = std::move(staged.embedding3D);
        set.embeddingLoaded = staged.embeddingLoaded;
        return Outcome::done();
    });
}

Outcome writeEmbeddingFile(const std::string& path, const std::vector<Point2>& points, AtomicFileGroup* group) {
    TextWriter out;
    if (Outcome o = out.open(path); !o.ok()) return o;
    out.text("MDS\n");
    out.integer(static_cast<int32_t>(points.size()));
    out.character('\n');
    for (const Point2& p : points) {
        out.real(p.x);
        out.character('\t');
        out.real(p.y);
        out.character('\n');
    }
    return out.finish(group);
}

}  // namespace vardel
