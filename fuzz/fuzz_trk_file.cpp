// TrackVis .trk files through readTrkFile: an accepted file is a sound
// tractogram that writes back and makes a sound fiber set; a refused one
// changes nothing.
#include <cstdint>

#include "io/trk_file.h"
#include "tractogram_fuzz.h"

using namespace vardel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::checkTractogramReader(fuzz::inputPath(data, size), readTrkFile, writeTrkFile, "copy.trk");
    return 0;
}
