#include "io/dti_writer.h"

#include "data/fiber_set.h"
#include "io/text_reader.h"
#include "io/text_writer.h"

namespace vardel {

Outcome writeDtiFile(const std::string& path, const FiberSet& set, const std::vector<int>& fiberIndices) {
    for (int i : fiberIndices)
        if (i < 0 || i >= set.fiberCount())
            return Outcome::failed("Cannot write " + quotedPath(path) + ": there is no fiber " +
                                   std::to_string(i));
    TextWriter out;
    if (Outcome o = out.open(path); !o.ok()) return o;
    out.integer(static_cast<int32_t>(fiberIndices.size()));
    out.character('\n');
    for (int i : fiberIndices) {
        const Fiber& fiber = set.fibers[static_cast<size_t>(i)];
        out.integer(static_cast<int32_t>(fiber.points.size()));
        out.character('\n');
        for (size_t k = 0; k < fiber.points.size(); ++k) {
            const Vec3& p = fiber.points[k];
            const FiberSample sample = fiber.sample(k);
            out.exact(p.x);
            out.character(' ');
            out.exact(-p.y);
            out.character(' ');
            out.exact(p.z);
            out.character('\n');
            for (int e = 0; e < 3; ++e) {
                out.exact(sample.eigenvalues[static_cast<size_t>(e)]);
                out.character(e < 2 ? ' ' : '\n');
            }
            for (int d = 0; d < 9; ++d) {
                out.exact(sample.directions[static_cast<size_t>(d)]);
                out.character(d < 8 ? ' ' : '\n');
            }
            out.exact(sample.fa);
            out.character('\n');
        }
    }
    return out.finish();
}

}  // namespace vardel
