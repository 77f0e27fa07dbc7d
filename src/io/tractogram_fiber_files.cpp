#include "io/tractogram_fiber_files.h"

#include <new>

#include "data/tractogram_fibers.h"
#include "io/nifti_image.h"
#include "io/tractogram_files.h"
#include "io/text_reader.h"

namespace vardel {

Outcome loadTractogramFile(FiberSet& set, const std::string& path, const std::optional<TensorImageChoice>& tensors,
                           std::vector<std::string>& warnings,
                           const std::function<void(FiberSet&)>& initIllumination, Progress* progress) {
    NoProgress silent;
    Progress& shown = progress ? *progress : silent;
    TractogramFibers built;
    std::vector<std::string> notes;
    try {
        if (!shown.update(0.0)) return Outcome::cancelled();
        Tractogram t;
        if (Outcome o = readTractogramFile(path, t); !o.ok()) return o;
        TensorField field;
        if (tensors)
            if (Outcome o = readTensorImage(tensors->path, tensors->order, field); !o.ok()) return o;
        notes = std::move(t.warnings);
        ProgressShare making(shown, 0.2, 1.0);
        if (Outcome o = fibersFromTractogram(std::move(t), tensors ? &field : nullptr, making, built); !o.ok())
            return o.kind == Outcome::Failed ? Outcome::failed(quotedPath(path) + ": " + o.message) : o;
        for (std::string& w : tractogramFiberWarnings(built, tensors.has_value())) notes.push_back(std::move(w));
        installTractogramFibers(set, std::move(built), initIllumination);
    } catch (const std::bad_alloc&) {
        return Outcome::failed("The fibers of " + quotedPath(path) + " do not fit in memory");
    }
    warnings.insert(warnings.end(), notes.begin(), notes.end());
    return Outcome::done();
}

Outcome writeFibersAsTractogram(const std::string& path, const FiberSet& set, const std::vector<int>& chosen,
                                std::vector<std::string>& dropped) {
    try {
        return writeTractogramFile(path, tractogramFromFibers(set, chosen), &dropped);
    } catch (const std::bad_alloc&) {
        return Outcome::failed("Cannot write " + quotedPath(path) + ": the fibers do not fit in memory twice");
    }
}

std::string droppedMessage(const std::string& path, const std::vector<std::string>& dropped) {
    std::string out;
    for (const std::string& d : dropped) {
        if (!out.empty()) out += '\n';
        out += quotedPath(path) + " holds no " + d + "; they were not written.";
    }
    return out;
}

}  // namespace vardel
