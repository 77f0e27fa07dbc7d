#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/outcome.h"
#include "selection/regions.h"

namespace vardel {

// A region list file: the regions of a region selection as a small JSON
// document, opened and saved by the window's "Region File" panel and read
// by vardel-cli select --regions alike:
//
//   {"format": "vardel regions", "version": 1,
//    "regions": [
//      {"kind": "sphere", "role": "include", "centre": [x, y, z], "radius": r},
//      {"kind": "box", "role": "exclude", "low": [x, y, z], "high": [x, y, z]},
//      {"kind": "cube", "role": "include", "centre": [x, y, z], "half_size": h},
//      {"kind": "mask", "role": "ends", "path": "masks/cst.nii.gz", "shown": false}]}
//
// Coordinates are millimetres in the fibers' world space as they are held
// in memory. A role is "include", "exclude" or "ends"; "shown" (default
// true) says whether the window draws the region. A mask's path is taken
// relative to the file's own folder unless it is absolute, so a folder of
// regions and masks can be moved whole; it is written that way too.
// Numbers are written so that they read back exactly; members a reader
// does not know are ignored.

// The file's text for `regions`, to be written at `path`.
std::string regionListJson(const std::vector<SelectionRegion>& regions, const std::string& path);

// The regions of a file's text read from `path`, masks not yet read (their
// maskPath resolved against the file's folder). Empty, with `why` set, when
// the text is not a region list or a region is malformed.
std::optional<std::vector<SelectionRegion>> parseRegionList(std::string_view text, const std::string& path,
                                                            std::string& why);

// Reads a region list file and the masks it names (each image once). `out`
// changes only on success; a failure names the file and the region.
Outcome readRegionListFile(const std::string& path, std::vector<SelectionRegion>& out);

// Writes the regions, aside and renamed over `path`.
Outcome writeRegionListFile(const std::string& path, const std::vector<SelectionRegion>& regions);

}  // namespace vardel
