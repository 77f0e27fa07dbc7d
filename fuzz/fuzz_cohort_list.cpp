// Subject lists of `vardel-cli cohort` (tab-separated text), read as
// readCohortList reads them, with an image column chosen by the first byte.
// A refusal says why; an accepted line has a sound id (nothing that could
// write outside the output folder), an absolute fiber path and an id no
// earlier accepted line has; a bad line says why.
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cohort_subjects.h"
#include "fuzz_support.h"

using namespace vardel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char* const kColumns[] = {"", "3", "4", "1", "image", "fa", "x"};
    const std::string column = kColumns[data[0] % (sizeof kColumns / sizeof kColumns[0])];
    fuzz::writeScratchFile("subjects.tsv", std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    std::vector<cli::CohortEntry> entries;
    const Outcome o = cli::readCohortList(fuzz::scratchFolder() + "subjects.tsv", column, entries);
    if (!o.ok()) {
        fuzz::require(!o.message.empty(), "a refusal says why");
        return 0;
    }
    std::set<std::string> ids;
    int lastLine = 0;
    for (const cli::CohortEntry& e : entries) {
        fuzz::require(e.line > lastLine, "lines in order");
        lastLine = e.line;
        if (e.error) {
            fuzz::require(!e.error->empty(), "a bad line says why");
            continue;
        }
        fuzz::require(!cli::checkSubjectId(e.id), "an accepted id is sound");
        fuzz::require(e.id.find('/') == std::string::npos && e.id.find("..") != 0, "an id stays in its folder");
        fuzz::require(!e.fibers.empty() && std::filesystem::path(e.fibers).is_absolute(), "an absolute fiber path");
        fuzz::require(e.image.empty() || std::filesystem::path(e.image).is_absolute(), "an absolute image path");
        fuzz::require(ids.insert(e.id).second, "each id once");
    }
    return 0;
}
