#include "analysis/memory_guard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace vardel {
namespace {

std::optional<uint64_t> gBudgetOverride;

constexpr uint64_t kMiB = uint64_t{1} << 20;

// Needed bytes without overflow: N is an int, so N^2 * 4 * tables needs
// more than 64 bits for the largest N.
unsigned __int128 tableBytes(int fiberCount, int tableCount) {
    const unsigned __int128 n = static_cast<uint64_t>(std::max(fiberCount, 0));
    return n * n * sizeof(float) * static_cast<uint64_t>(std::max(tableCount, 0));
}

std::string megabytes(unsigned __int128 bytes) {
    const double mb = static_cast<double>(bytes) / static_cast<double>(kMiB);
    char text[64];
    std::snprintf(text, sizeof text, "%.0f MB", std::ceil(mb));
    return text;
}

}  // namespace

std::optional<uint64_t> availableTableBytes() {
    if (gBudgetOverride) return gBudgetOverride;
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        if (line.rfind("MemAvailable:", 0) != 0) continue;
        std::istringstream fields(line.substr(13));
        uint64_t kb = 0;
        if (!(fields >> kb)) return std::nullopt;
        const uint64_t bytes = kb * 1024;
        // Keep a tenth, at least 256 MB, for everything else the process
        // and the desktop allocate meanwhile.
        const uint64_t margin = std::max<uint64_t>(bytes / 10, 256 * kMiB);
        return bytes > margin ? bytes - margin : 0;
    }
    return std::nullopt;
}

int largestFittingFiberCount(int tableCount, uint64_t bytes) {
    if (tableCount <= 0) return std::numeric_limits<int>::max();
    const uint64_t perTable = bytes / (sizeof(float) * static_cast<uint64_t>(tableCount));
    uint64_t n = static_cast<uint64_t>(std::sqrt(static_cast<long double>(perTable)));
    while (n > 0 && n * n > perTable) --n;
    while ((n + 1) * (n + 1) <= perTable) ++n;
    return static_cast<int>(std::min<uint64_t>(n, std::numeric_limits<int>::max()));
}

Outcome checkTablesFit(int fiberCount, int tableCount, uint64_t bytes) {
    if (tableBytes(fiberCount, tableCount) <= bytes) return Outcome::done();
    // The way to a set that fits is the user's: a subset saved and loaded.
    char text[400];
    std::snprintf(text, sizeof text,
                  "Not enough memory for the distance tables of %d fibers (%d tables need %s, "
                  "%s are available): at most %d fibers fit; hide fibers and save the shown ones "
                  "to work on a subset.",
                  fiberCount, tableCount, megabytes(tableBytes(fiberCount, tableCount)).c_str(),
                  megabytes(bytes).c_str(), largestFittingFiberCount(tableCount, bytes));
    return Outcome::failed(text);
}

Outcome checkTablesFit(int fiberCount, int tableCount) {
    const std::optional<uint64_t> bytes = availableTableBytes();
    if (bytes) return checkTablesFit(fiberCount, tableCount, *bytes);
    // Without a measure of free memory only what cannot be addressed is refused.
    return checkTablesFit(fiberCount, tableCount, std::numeric_limits<int64_t>::max());
}

ScopedTableBudget::ScopedTableBudget(uint64_t bytes) : previous_(gBudgetOverride) {
    gBudgetOverride = bytes;
}

ScopedTableBudget::~ScopedTableBudget() { gBudgetOverride = previous_; }

}  // namespace vardel
