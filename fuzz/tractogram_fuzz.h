#pragma once

// What the tractography fuzz targets share: an accepted file is a sound
// tractogram, makes a sound fiber set, and written back in its own format
// reads again as the same streamlines; a refused one changes nothing.
#include <cstdint>
#include <string>

#include "data/tractogram.h"
#include "data/tractogram_fibers.h"
#include "fuzz_support.h"

namespace vardel::fuzz {

using TractogramReader = Outcome (*)(const std::string&, Tractogram&);
using TractogramWriter = Outcome (*)(const std::string&, const Tractogram&);

inline void checkTractogramReader(const std::string& path, TractogramReader read, TractogramWriter write,
                                  const char* scratchName) {
    Tractogram t;
    t.positions = {42, 42, 42};
    t.offsets = {0, 1};
    if (!read(path, t).ok()) {
        require(t.positions.size() == 3 && t.positions[0] == 42 && t.offsets.size() == 2,
                "a refused file leaves the tractogram as it was");
        return;
    }
    require(!tractogramProblem(t), "an accepted tractogram is consistent");

    const std::string copy = scratchFolder() + scratchName;
    if (write(copy, t).ok()) {
        Tractogram back;
        require(read(copy, back).ok(), "a written file reads back");
        require(back.offsets == t.offsets, "written streamlines read back with their point counts");
    }

    NoProgress progress;
    TractogramFibers built;
    // Fibers are made unless a measure of the streamlines overflows, which
    // is refused with a message.
    const Outcome made = fibersFromTractogram(std::move(t), nullptr, progress, built);
    require(made.ok() || (made.kind == Outcome::Failed && !made.message.empty()),
            "an accepted file makes fibers or says why not");
    if (!made.ok()) return;
    FiberSet set;
    installTractogramFibers(set, std::move(built), {});
    requireSoundSet(set);
}

}  // namespace vardel::fuzz
