#include "io/tractogram_files.h"

#include <algorithm>
#include <cctype>

#include "io/tck_file.h"
#include "io/text_reader.h"
#include "io/trk_file.h"
#include "io/trx_file.h"

namespace vardel {
namespace {

struct TractogramFormat {
    const char* extension;
    Outcome (*read)(const std::string&, Tractogram&);
    Outcome (*write)(const std::string&, const Tractogram&);
    bool keepsNamedArrays;
    bool keepsGroups;
};

constexpr TractogramFormat kFormats[] = {
    {".trk", readTrkFile, writeTrkFile, true, false},
    {".tck", readTckFile, writeTckFile, false, false},
    {".trx", readTrxFile, writeTrxFile, true, true},
};

const TractogramFormat* formatOf(const std::string& path) {
    for (const TractogramFormat& f : kFormats) {
        const std::string ending = f.extension;
        if (path.size() < ending.size()) continue;
        const bool same = std::equal(ending.begin(), ending.end(), path.end() - static_cast<std::ptrdiff_t>(ending.size()),
                                     [](char a, char b) {
                                         return a == std::tolower(static_cast<unsigned char>(b));
                                     });
        if (same) return &f;
    }
    return nullptr;
}

std::string names(const std::vector<NamedArray>& arrays) {
    std::string out;
    for (const NamedArray& a : arrays) out += (out.empty() ? "" : ", ") + a.name;
    return out;
}

}  // namespace

bool isTractogramPath(const std::string& path) { return formatOf(path) != nullptr; }

Outcome readTractogramFile(const std::string& path, Tractogram& out) {
    const TractogramFormat* f = formatOf(path);
    if (!f) return Outcome::failed(quotedPath(path) + " is not a .trk, .tck or .trx file");
    return f->read(path, out);
}

Outcome writeTractogramFile(const std::string& path, const Tractogram& t, std::vector<std::string>* dropped) {
    const TractogramFormat* f = formatOf(path);
    if (!f) return Outcome::failed("Cannot write " + quotedPath(path) + ": not a .trk, .tck or .trx file name");
    Outcome o = f->write(path, t);
    if (o.ok() && dropped) {
        if (!f->keepsNamedArrays && !t.pointData.empty())
            dropped->push_back("per-point arrays (" + names(t.pointData) + ")");
        if (!f->keepsNamedArrays && !t.streamlineData.empty())
            dropped->push_back("per-streamline arrays (" + names(t.streamlineData) + ")");
        if (!f->keepsGroups && !t.groups.empty())
            dropped->push_back(std::to_string(t.groups.size()) + " streamline groups");
    }
    return o;
}

}  // namespace vardel
