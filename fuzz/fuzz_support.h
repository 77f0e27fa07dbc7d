#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/fiber_set.h"

namespace vardel::fuzz {

// Sets what the fuzz targets share once per process: a fixed memory budget
// for the distance tables (so that results do not depend on the machine's
// free memory, and no table can exceed the fuzzer's memory limit) and a
// scratch folder of its own.
void initialise();

// Makes `data` readable under a path: an in-memory file (a regular file, as
// the readers demand) behind /proc/self/fd, rewritten for every input.
std::string inputPath(const uint8_t* data, size_t size);

// The process's scratch folder, ending in '/'.
const std::string& scratchFolder();

// Writes `content` into the scratch folder under `name`.
void writeScratchFile(const std::string& name, std::string_view content);
// Removes `name` from the scratch folder if it is there.
void removeScratchFile(const std::string& name);

// Splits `text` at every occurrence of `delimiter`.
std::vector<std::string_view> split(std::string_view text, std::string_view delimiter);

// Stops the run with a message when an invariant of an accepted file is
// broken: libFuzzer then keeps the input that broke it.
void require(bool holds, const char* what);

// The invariants every installed set keeps: per-fiber arrays of the fiber
// count, finite points, measures, normalisation, histogram edges, embedding
// and tables, labels below the class count.
void requireSoundSet(const FiberSet& set);

// A set of `n` fibers with no points, flags reset: what the readers that
// need a fiber count read into.
FiberSet setOfFibers(int n);

}  // namespace vardel::fuzz
