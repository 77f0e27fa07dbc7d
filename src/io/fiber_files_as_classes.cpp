#include "io/fiber_files_as_classes.h"

#include <algorithm>
#include <filesystem>
#include <new>

#include "data/dti_reader.h"
#include "io/text_reader.h"
#include "io/tractogram_files.h"

namespace vardel {
namespace {

Outcome readOne(FiberSet& part, const std::string& path, const std::optional<TensorImageChoice>& tensors,
                std::vector<std::string>& warnings, Progress& progress) {
    if (isTractogramPath(path)) return loadTractogramFile(part, path, tensors, warnings, {}, &progress);
    return loadDtiFile(part, path);
}

// A record of the joined fibers' streamlines in the first tractogram's
// space, without named arrays (the files' arrays need not agree), so that
// a tractography file written from them keeps that space.
std::optional<Tractogram> joinedSource(const std::vector<Fiber>& fibers, const std::optional<Tractogram>& first) {
    if (!first) return std::nullopt;
    Tractogram t;
    t.space = first->space;
    t.offsets.reserve(fibers.size() + 1);
    t.offsets.push_back(0);
    for (const Fiber& f : fibers) t.offsets.push_back(t.offsets.back() + f.points.size());
    return t;
}

}  // namespace

std::string classNameOfFile(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    // ".nii.gz", ".trk": everything from the first dot that is not the
    // name's first character.
    const size_t dot = name.find('.', 1);
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

Outcome loadFiberFilesAsClasses(FiberSet& set, const std::vector<std::string>& paths, bool append,
                                const std::string& appendedTo, const std::optional<TensorImageChoice>& tensors,
                                std::vector<std::string>& warnings,
                                const std::function<void(FiberSet&)>& initIllumination, Progress* progress) {
    NoProgress silent;
    Progress& shown = progress ? *progress : silent;
    try {
        FiberSet joined;
        std::vector<int32_t> labels;
        std::vector<std::string> names;
        std::optional<Tractogram> firstSource;
        if (append && !set.fibers.empty()) {
            joined.fibers = set.fibers;
            labels = set.labels;
            labels.resize(set.fibers.size(), -1);
            names = set.classNames;
            int32_t classCount = std::max<int32_t>(set.classCount, 0);
            for (int32_t l : labels) classCount = std::max(classCount, l + 1);
            names.resize(static_cast<size_t>(classCount));
            if (classCount == 0) {
                std::fill(labels.begin(), labels.end(), 0);
                names.push_back(appendedTo.empty() ? std::string() : classNameOfFile(appendedTo));
            }
            firstSource = set.tractogramSource;
        }
        std::vector<std::string> notes;
        for (size_t k = 0; k < paths.size(); ++k) {
            FiberSet part;
            ProgressShare share(shown, static_cast<double>(k) / paths.size(), static_cast<double>(k + 1) / paths.size());
            std::vector<std::string> partNotes;
            if (Outcome o = readOne(part, paths[k], tensors, partNotes, share); !o.ok()) return o;
            for (std::string& w : partNotes) notes.push_back(quotedPath(paths[k]) + ": " + w);
            if (!firstSource && part.tractogramSource) firstSource = std::move(part.tractogramSource);
            const auto id = static_cast<int32_t>(names.size());
            if (id + 1 >= kMaxClassCount) return Outcome::failed("So many files would make more classes than a data set can hold");
            names.push_back(classNameOfFile(paths[k]));
            labels.insert(labels.end(), part.fibers.size(), id);
            joined.fibers.insert(joined.fibers.end(), std::make_move_iterator(part.fibers.begin()),
                                 std::make_move_iterator(part.fibers.end()));
        }
        if (joined.fibers.size() > static_cast<size_t>(INT32_MAX))
            return Outcome::failed("The joined files hold more fibers than a data set can");

        // Built beside the old set, which is replaced only at the end.
        joined.illumination = std::move(set.illumination);
        try {
            runAfterLoadSequence(joined, initIllumination);
            joined.tractogramSource = joinedSource(joined.fibers, firstSource);
        } catch (...) {
            set.illumination = std::move(joined.illumination);
            throw;
        }
        joined.labels = std::move(labels);
        joined.classCount = static_cast<int32_t>(names.size());
        joined.classNames = std::move(names);
        set = std::move(joined);
        warnings.insert(warnings.end(), notes.begin(), notes.end());
        return Outcome::done();
    } catch (const std::bad_alloc&) {
        return Outcome::failed("The fibers of the chosen files do not fit in memory together");
    }
}

}  // namespace vardel
