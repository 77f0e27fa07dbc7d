#include "data/finite_measures.h"
#include "io/data_files.h"
#include "io/text_reader.h"
#include "io/text_writer.h"

namespace vardel {
namespace {

void writeFiber(TextWriter& out, const Fiber& fiber) {
    out.integer(static_cast<int32_t>(fiber.points.size()));
    out.character('\n');
    out.real(fiber.meanFA);
    out.character('\n');
    for (const Vec3& p : fiber.points) {
        out.real(p.x);
        out.character(' ');
        out.real(p.y);
        out.character(' ');
        out.real(p.z);
        out.character('\n');
    }
}

}  // namespace

Outcome writeFiberExportFile(const std::string& path, const FiberSet& set, bool onlyShown) {
    if (!onlyShown) return writeFiberExportFile(path, set.fibers);
    const std::vector<int> chosen = set.shownFiberIndices();
    TextWriter out;
    if (Outcome o = out.open(path); !o.ok()) return o;
    out.integer(static_cast<int32_t>(chosen.size()));
    out.character('\n');
    for (int i : chosen) writeFiber(out, set.fibers[static_cast<size_t>(i)]);
    return out.finish();
}

Outcome writeFiberExportFile(const std::string& path, const std::vector<Fiber>& fibers, AtomicFileGroup* group) {
    TextWriter out;
    if (Outcome o = out.open(path); !o.ok()) return o;
    out.integer(static_cast<int32_t>(fibers.size()));
    out.character('\n');
    for (const Fiber& f : fibers) writeFiber(out, f);
    return out.finish(group);
}

Outcome readFiberExportFile(const std::string& path, std::vector<Fiber>& fibers) {
    return guardedRead(path, [&]() -> Outcome {
        TextReader in;
        if (Outcome o = in.open(path); !o.ok()) return o;
        int32_t m = 0;
        if (Outcome o = readCount(in, "the fiber count", m); !o.ok()) return o;
        // Each fiber holds at least its sample count and its mean FA.
        if (Outcome o = checkRoomFor(in, 2 * uint64_t(m), m); !o.ok()) return o;

        // Fibers are appended as they are read rather than allocated up front:
        // a Fiber record is far larger than the four bytes the count vouches for.
        std::vector<Fiber> read;
        std::vector<Vec3> points;
        for (int32_t f = 0; f < m; ++f) {
            const std::string fiber = "fiber " + std::to_string(f);
            int32_t s = 0;
            if (Outcome o = readCount(in, "the sample count of " + fiber, s); !o.ok()) return o;
            if (Outcome o = checkRoomFor(in, 1 + 3 * uint64_t(s), s); !o.ok()) return o;
            float meanFA = 0.0f;
            if (!in.readFloat(meanFA)) return in.fail("the mean FA of " + fiber);
            points.resize(static_cast<size_t>(s));
            for (int32_t k = 0; k < s; ++k) {
                Vec3& p = points[static_cast<size_t>(k)];
                if (!in.readFloat(p.x) || !in.readFloat(p.y) || !in.readFloat(p.z))
                    return in.fail("sample " + std::to_string(k) + " of " + fiber);
            }
            Fiber& built = read.emplace_back();
            built.setPoints(points);
            built.computeCurvature();
            built.meanFA = meanFA;
            // The file has no per-sample FA: each sample carries the fiber's
            // mean, so that the fiber written as DTI text reads back with it.
            for (FiberSample& sample : built.samples) sample.fa = meanFA;
            built.meanFrameTrace = 1.0f;
            built.meanLinear = 1.0f;
            built.meanPlanar = 1.0f;
            built.meanSpherical = 1.0f;
        }
        const std::optional<std::string> overflow =
            findOverflowingMeasure(read, [](size_t i) { return "fiber " + std::to_string(i); });
        if (overflow) return Outcome::failed(quotedPath(path) + ": " + *overflow);
        fibers = std::move(read);
        return Outcome::done();
    });
}

}  // namespace vardel
