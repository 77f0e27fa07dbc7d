/*
 * Reads and writes TRX tractogram archives through libzip. readTrxFile opens the archive with
 * TrxReader, which indexes every non-folder entry by name, then reads header.json, the positions,
 * the offsets and the dpv/, dps/ and groups/ arrays into a local Tractogram. Before reading any
 * entry it checks the entry's stated size against the header's counts and against what its packed
 * bytes can hold. The result reaches `out` only after tractogramProblem accepts it. writeTrxFile
 * checks the tractogram and its names, has libzip write stored entries into AtomicFile's
 * temporary, and commits only after zip_close succeeds.
 */
#include "io/trx_file.h"

#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "common/atomic_file.h"
#include "common/regular_file.h"
#include "data/huge_pages.h"
#include "io/json_value.h"
#include "io/text_reader.h"

namespace vardel {
namespace {

// header.json's size is tied to no header count, so this fixed bound (1 MiB) is all that keeps a
// huge claimed header from being read.
constexpr uint64_t kMaxHeaderBytes = uint64_t{1} << 20;
// Deflate cannot shrink data by more than about 1032 to 1: an entry that
// claims to unpack to more than this is lying about its size.
constexpr uint64_t kDeflateRatio = 1032;

// What open() keeps of each archive entry, so that later reads need no second stat; method falls
// back to store when libzip reports none.
struct Entry {
    zip_uint64_t index = 0;
    uint64_t size = 0;
    uint64_t packedSize = 0;
    uint16_t method = ZIP_CM_STORE;
};

// "name[.components].type" -> its parts; components 1 when absent.
struct ArrayName {
    std::string name;
    int components = 1;
    std::string type;
};

// Splits at the last dot for the type, then takes a purely numeric part of up to six digits before
// it as the component count. "fa.3.float32" gives fa, 3, float32; "a.b.float32" gives name "a.b"
// with 1 component, since "b" is not digits. No dot, or a name starting with its only dot such as
// ".float32", gives nullopt. The six-digit limit keeps stoi from overflowing, but "x.0.float32"
// yields 0 components, which callers must refuse.
std::optional<ArrayName> splitArrayName(std::string_view base) {
    const size_t lastDot = base.rfind('.');
    if (lastDot == std::string_view::npos || lastDot == 0) return std::nullopt;
    ArrayName out;
    out.type = std::string(base.substr(lastDot + 1));
    std::string_view rest = base.substr(0, lastDot);
    const size_t dot = rest.rfind('.');
    // dot > 0 keeps a leading-dot name whole: ".3.float32" becomes name ".3" with 1 component.
    if (dot != std::string_view::npos && dot > 0) {
        const std::string_view digits = rest.substr(dot + 1);
        if (!digits.empty() && digits.size() <= 6 && digits.find_first_not_of("0123456789") == std::string_view::npos) {
            out.components = std::stoi(std::string(digits));
            rest = rest.substr(0, dot);
        }
    }
    out.name = std::string(rest);
    return out;
}

// zip_discard closes an archive without writing it; the writer releases its pointer after a
// successful zip_close so that this never runs on an archive that is already closed.
struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};

// Wraps one archive. open() must succeed before entries(), read() or readStored() are used, and
// fail() prefixes every message with the quoted path.
class TrxReader {
public:
    explicit TrxReader(const std::string& path) : path_(path) {}

    Outcome fail(const std::string& what) const {
        return Outcome::failed("TRX file " + quotedPath(path_) + ": " + what);
    }

    Outcome open() {
        // Opened as a regular file first (a FIFO would wait for a writer),
        // then handed to libzip as it is, so that nothing can swap the file
        // in between.
        std::string why;
        std::FILE* file = openRegularFile(path_, fileSize_, why);
        if (!file) return Outcome::failed("Cannot open TRX file " + quotedPath(path_) + ": " + why);
        // libzip gets a descriptor of its own, so closing the FILE on the next line leaves
        // libzip's copy open.
        const int fd = ::dup(::fileno(file));
        std::fclose(file);
        if (fd < 0) return Outcome::failed("Cannot open TRX file " + quotedPath(path_) + ": " + std::strerror(errno));
        int code = 0;
        zip_.reset(zip_fdopen(fd, ZIP_CHECKCONS, &code));
        // When zip_fdopen makes no archive, the duplicate descriptor is closed here.
        if (!zip_) ::close(fd);
        if (!zip_) {
            zip_error_t error;
            zip_error_init_with_code(&error, code);
            const std::string why = zip_error_strerror(&error);
            zip_error_fini(&error);
            return fail("not a readable zip archive (" + why + ")");
        }
        // Every entry must report its name, size and packed size; messages count entries from 1.
        const zip_int64_t count = zip_get_num_entries(zip_.get(), 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t st2;
            zip_stat_init(&st2);
            if (zip_stat_index(zip_.get(), static_cast<zip_uint64_t>(i), 0, &st2) != 0 ||
                (st2.valid & ZIP_STAT_NAME) == 0 || (st2.valid & ZIP_STAT_SIZE) == 0 ||
                (st2.valid & ZIP_STAT_COMP_SIZE) == 0)
                return fail("entry " + std::to_string(i + 1) + " of the archive cannot be read");
            const std::string name = st2.name;
            // Folder entries and empty names carry no data and are not indexed.
            if (name.empty() || name.back() == '/') continue;
            if ((st2.valid & ZIP_STAT_ENCRYPTION_METHOD) && st2.encryption_method != ZIP_EM_NONE)
                return fail("entry " + name + " is encrypted");
            Entry e{static_cast<zip_uint64_t>(i), st2.size, st2.comp_size,
                    (st2.valid & ZIP_STAT_COMP_METHOD) ? st2.comp_method : uint16_t{ZIP_CM_STORE}};
            // A name present twice is refused, so every lookup by name has exactly one answer.
            if (!entries_.emplace(name, e).second) return fail("the archive holds " + name + " twice");
        }
        return Outcome::done();
    }

    // The map is sorted by name, so readTrxFile visits entries, and so adds groups and named
    // arrays, in name order.
    const std::map<std::string, Entry>& entries() const { return entries_; }

    // Refuses packing methods other than store and deflate, and sizes the
    // entry's packed bytes cannot hold.
    Outcome checkEntry(const std::string& name, const Entry& e) {
        // Methods other than store and deflate are refused before any bound is computed.
        if (e.method != ZIP_CM_STORE && e.method != ZIP_CM_DEFLATE)
            return fail(name + " is packed with method " + std::to_string(e.method) +
                        "; TRX entries are stored or deflated");
        // A stored entry unpacks to exactly its packed bytes; a deflated one to at most 1032 times
        // as many, plus 1024. Example: 1000 packed deflated bytes may claim at most 1,033,024.
        const uint64_t most = e.method == ZIP_CM_STORE ? e.packedSize : e.packedSize * kDeflateRatio + 1024;
        // A packed size larger than the whole file is impossible and is refused as well.
        if (e.size > most || e.packedSize > fileSize_)
            return fail(name + " claims " + std::to_string(e.size) + " bytes, more than its " +
                        std::to_string(e.packedSize) + " packed bytes can hold");
        // Keeping the size under half of size_t's range keeps later casts to size_t and buffer
        // growth in range.
        if (e.size > std::numeric_limits<size_t>::max() / 2) return fail(name + " is too large to read into memory");
        return Outcome::done();
    }

    // Reads an entry whose size the caller has checked against the
    // header's counts; refuses sizes the entry's packed bytes cannot hold.
    // The stated size is only a claim: the buffer grows with the bytes that
    // actually unpack, so an entry that lies about its size costs no more
    // memory than it holds.
    Outcome read(const std::string& name, const Entry& e, std::vector<uint8_t>& bytes) {
        // The claim is checked before the file is opened, so a refused entry costs no reading.
        if (Outcome o = checkEntry(name, e); !o.ok()) return o;
        zip_file_t* file = zip_fopen_index(zip_.get(), e.index, 0);
        if (!file) return fail(name + " cannot be opened (" + std::string(zip_strerror(zip_.get())) + ")");
        constexpr uint64_t kFirstStep = uint64_t{1} << 20;
        bytes.clear();
        uint64_t got = 0;
        try {
            // Example for a deflated entry claiming 5 MiB: steps of 1, 1, 2 and 1 MiB grow the
            // buffer to 1, 2, 4 and 5 MiB; if the data ends early, the loop stops at what arrived.
            while (got < e.size) {
                // Double what has arrived, at most up to the stated size. A
                // stored entry's size is bounded by the bytes the file holds
                // (checkEntry): it is read in one go, which spares copying a
                // large array as the buffer grows.
                const uint64_t step = e.method == ZIP_CM_STORE ? e.size - got
                                                               : std::min(e.size - got, std::max(kFirstStep, got));
                bytes.resize(static_cast<size_t>(got + step));
                const zip_int64_t n = zip_fread(file, bytes.data() + got, step);
                // Zero means the entry's data has ended; a negative count is an error that
                // finish() reports from the file's error state.
                if (n <= 0) break;
                got += static_cast<uint64_t>(n);
            }
        } catch (const std::bad_alloc&) {
            // The entry is closed here because finish(), which would close it, is not reached.
            zip_fclose(file);
            bytes = {};
            return fail(name + " is too large to read into memory");
        }
        // Drops the unfilled tail of the last step; finish() compares `got` with the stated size.
        bytes.resize(static_cast<size_t>(got));
        return finish(name, e, file, got);
    }

    // A stored entry straight into `into`, which holds e.size bytes: no
    // buffer between the file and where its bytes go.
    Outcome readStored(const std::string& name, const Entry& e, uint8_t* into) {
        // Only for a stored entry does checkEntry bound the size by the bytes in the file, so only
        // those go straight into the caller's memory.
        if (e.method != ZIP_CM_STORE) return fail(name + " is not stored");
        if (Outcome o = checkEntry(name, e); !o.ok()) return o;
        zip_file_t* file = zip_fopen_index(zip_.get(), e.index, 0);
        if (!file) return fail(name + " cannot be opened (" + std::string(zip_strerror(zip_.get())) + ")");
        uint64_t got = 0;
        while (got < e.size) {
            // A read may return fewer bytes than asked, so the loop asks again for the rest.
            const zip_int64_t n = zip_fread(file, into + got, e.size - got);
            if (n <= 0) break;
            got += static_cast<uint64_t>(n);
        }
        return finish(name, e, file, got);
    }

private:
    // After `got` bytes: reads on to the end, which lets libzip compare the
    // checksum, and closes the file.
    Outcome finish(const std::string& name, const Entry& e, zip_file_t* file, uint64_t got) {
        // When all stated bytes arrived, a one-byte read must return 0; a positive count means the
        // entry unpacks to more than it claims. When bytes are missing, `more` stays -1 and the
        // entry is refused.
        uint8_t extra = 0;
        const zip_int64_t more = got == e.size ? zip_fread(file, &extra, 1) : -1;
        const zip_error_t* error = zip_file_get_error(file);
        // The message gives libzip's error, else the short count; an entry longer than stated gets
        // no detail.
        const std::string why = zip_error_code_zip(error) != ZIP_ER_OK
                                    ? " (" + std::string(zip_file_strerror(file)) + ")"
                                    : got < e.size ? " (it unpacks to " + std::to_string(got) + " bytes)"
                                                   : std::string();
        // The file is closed on every path before the verdict.
        zip_fclose(file);
        if (got != e.size || more != 0) return fail(name + " is damaged or cut short" + why);
        return Outcome::done();
    }

    std::string path_;
    // Set by openRegularFile in open(); checkEntry compares packed sizes against it.
    uint64_t fileSize_ = 0;
    std::unique_ptr<zip_t, ZipCloser> zip_;
    std::map<std::string, Entry> entries_;
};

// The one entry named "<stem>.<type>" or "<stem>.<components>.<type>" at
// the archive's top.
struct Found {
    // `entry` points into the reader's map and stays valid only while that reader lives.
    std::string name;
    const Entry* entry = nullptr;
    ArrayName parts;
};

std::optional<std::string> findTopArray(const std::map<std::string, Entry>& entries, std::string_view stem,
                                        Found& found) {
    for (const auto& [name, entry] : entries) {
        if (name.find('/') != std::string::npos) continue;
        const auto parts = splitArrayName(name);
        if (!parts || parts->name != stem) continue;
        if (found.entry) return "the archive holds two " + std::string(stem) + " arrays";
        found = {name, &entry, *parts};
    }
    return std::nullopt;
}

// Returns nullopt when a*b*c would exceed 2^64-1; a zero factor skips its division. Example: 2^62
// vertices, 3 values, 4 bytes: a*b fits, but the product with 4 does not.
std::optional<uint64_t> checkedProduct(uint64_t a, uint64_t b, uint64_t c) {
    if (b != 0 && a > std::numeric_limits<uint64_t>::max() / b) return std::nullopt;
    const uint64_t ab = a * b;
    if (c != 0 && ab > std::numeric_limits<uint64_t>::max() / c) return std::nullopt;
    return ab * c;
}

}  // namespace

Outcome readTrxFile(const std::string& path, Tractogram& out) {
    // Everything read goes into the local `t`; `out` is assigned only at the end, so every failure
    // leaves it as it was.
    TrxReader zip(path);
    if (Outcome o = zip.open(); !o.ok()) return o;
    const auto& entries = zip.entries();
    Tractogram t;

    const auto headerIt = entries.find("header.json");
    if (headerIt == entries.end()) return zip.fail("the archive has no header.json at its top");
    // The size is checked before reading, so a header claiming more than 1 MiB is never unpacked.
    if (headerIt->second.size > kMaxHeaderBytes) return zip.fail("header.json is larger than 1 MiB");
    std::vector<uint8_t> bytes;
    if (Outcome o = zip.read("header.json", headerIt->second, bytes); !o.ok()) return o;
    std::string jsonError;
    const auto header = parseJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), jsonError);
    if (!header) return zip.fail("header.json is not valid JSON: " + jsonError);
    if (header->kind != JsonValue::Kind::Object) return zip.fail("header.json is not a JSON object");

    // Stores the key's value when it is a whole number; otherwise returns the message to fail
    // with.
    auto counted = [&](const char* key, uint64_t& value) -> std::optional<std::string> {
        const JsonValue* v = header->find(key);
        if (!v) return std::string("header.json has no ") + key;
        const auto n = v->asUnsigned();
        if (!n) return std::string("header.json's ") + key + " is not a whole number";
        value = *n;
        return std::nullopt;
    };
    uint64_t vertices = 0, streamlines = 0;
    if (auto p = counted("NB_VERTICES", vertices)) return zip.fail(*p);
    if (auto p = counted("NB_STREAMLINES", streamlines)) return zip.fail(*p);
    {
        const JsonValue* d = header->find("DIMENSIONS");
        if (!d || d->kind != JsonValue::Kind::Array || d->items.size() != 3)
            return zip.fail("header.json's DIMENSIONS is not a list of three numbers");
        // Each dimension must fit an int, the type it is stored as.
        for (size_t a = 0; a < 3; ++a) {
            const auto n = d->items[a].asUnsigned();
            if (!n || *n > static_cast<uint64_t>(std::numeric_limits<int>::max()))
                return zip.fail("header.json's DIMENSIONS holds something other than a whole number");
            t.space.dimensions[a] = static_cast<int>(*n);
        }
        const JsonValue* m = header->find("VOXEL_TO_RASMM");
        bool good = m && m->kind == JsonValue::Kind::Array && m->items.size() == 4;
        // Row-major: element (r, c) goes to index 4r+c. Checking stops at the first item that is
        // not a finite number.
        for (size_t r = 0; good && r < 4; ++r) {
            const JsonValue& row = m->items[r];
            good = row.kind == JsonValue::Kind::Array && row.items.size() == 4;
            for (size_t c = 0; good && c < 4; ++c) {
                good = row.items[c].kind == JsonValue::Kind::Number && std::isfinite(row.items[c].number);
                if (good) t.space.voxelToRasmm[4 * r + c] = row.items[c].number;
            }
        }
        if (!good) return zip.fail("header.json's VOXEL_TO_RASMM is not four rows of four finite numbers");
        // Each voxel size is the length of a column of the upper-left 3x3 block: a matrix with
        // diagonal 1.5, 1.5, 2 gives sizes 1.5, 1.5 and 2 mm.
        for (size_t a = 0; a < 3; ++a) {
            double norm = 0.0;
            for (size_t r = 0; r < 3; ++r) norm += t.space.voxelToRasmm[4 * r + a] * t.space.voxelToRasmm[4 * r + a];
            t.space.voxelSizes[a] = static_cast<float>(std::sqrt(norm));
        }
    }
    // Vertices without streamlines are refused here; streamlines without vertices are left to the
    // offset checks.
    if (streamlines == 0 && vertices != 0)
        return zip.fail("header.json gives " + std::to_string(vertices) + " vertices but no streamlines");

    // Positions.
    Found positions;
    if (auto p = findTopArray(entries, "positions", positions)) return zip.fail(*p);
    if (!positions.entry) return zip.fail("the archive has no positions array");
    const auto positionType = scalarTypeFromName(positions.parts.type);
    if (!positionType || (*positionType != ScalarType::Float16 && *positionType != ScalarType::Float32 &&
                          *positionType != ScalarType::Float64))
        return zip.fail(positions.name + ": positions must be float16, float32 or float64");
    // "positions.float32" with no component count is accepted too; the size check below assumes
    // three values per vertex either way.
    if (positions.parts.components != 1 && positions.parts.components != 3)
        return zip.fail(positions.name + ": positions have three values per vertex");
    // Example: 1000 float16 vertices need 1000 x 3 x 2 = 6000 bytes, exactly.
    const auto positionBytes = checkedProduct(vertices, 3, scalarTypeSize(*positionType));
    if (!positionBytes || positions.entry->size != *positionBytes)
        return zip.fail(positions.name + " holds " + std::to_string(positions.entry->size) + " bytes; " +
                        std::to_string(vertices) + " vertices need " +
                        (positionBytes ? std::to_string(*positionBytes) : std::string("more than 2^64")));
    // Stored little-endian float32, the usual form, is read straight into
    // the positions; others through a buffer, converted.
    const bool direct = std::endian::native == std::endian::little && *positionType == ScalarType::Float32 &&
                        positions.entry->method == ZIP_CM_STORE;
    // Either way the entry's claim is checked before the positions are made.
    if (Outcome o = direct ? zip.checkEntry(positions.name, *positions.entry)
                           : zip.read(positions.name, *positions.entry, bytes);
        !o.ok())
        return o;
    try {
        // The points become the set's vertex array: huge pages from the start.
        reserveWithHugePages(t.positions, static_cast<size_t>(3 * vertices));
        // The size was checked at the byte count, so 3 * vertices cannot overflow; resizing within
        // the reservation keeps the huge-page storage.
        t.positions.resize(static_cast<size_t>(3 * vertices));
    } catch (const std::bad_alloc&) {
        return zip.fail("too large to read into memory");
    }
    if (direct) {
        if (Outcome o = zip.readStored(positions.name, *positions.entry, reinterpret_cast<uint8_t*>(t.positions.data()));
            !o.ok())
            return o;
    } else {
        for (size_t i = 0; i < t.positions.size(); ++i) t.positions[i] = scalarAsFloat(bytes.data(), *positionType, i);
        bytes = {};
    }
    // Checked on both paths, the direct one included.
    for (size_t i = 0; i < t.positions.size(); ++i)
        if (!std::isfinite(t.positions[i]))
            return zip.fail("vertex " + std::to_string(i / 3) + " has a coordinate that is not a finite float");

    // Offsets: the first vertex of each streamline, and, as the format's
    // reference library writes and demands them, one more closing offset
    // equal to NB_VERTICES. Both forms are read.
    Found offsets;
    if (auto p = findTopArray(entries, "offsets", offsets)) return zip.fail(*p);
    // Bounded by vertices as well, since the header alone could claim any number of streamlines,
    // while the positions entry already backs the vertex count.
    t.offsets.reserve(static_cast<size_t>(std::min<uint64_t>(streamlines, vertices) + 1));
    if (offsets.entry) {
        const auto type = scalarTypeFromName(offsets.parts.type);
        if (!type || (*type != ScalarType::UInt32 && *type != ScalarType::UInt64) || offsets.parts.components != 1)
            return zip.fail(offsets.name + ": offsets must be one uint32 or uint64 per streamline");
        const size_t width = scalarTypeSize(*type);
        // Example: 10 uint32 offsets take 40 bytes, or 44 with the closing offset.
        const auto offsetBytes = checkedProduct(streamlines, 1, width);
        const auto closedBytes = checkedProduct(streamlines + 1, 1, width);
        if (!offsetBytes || !closedBytes ||
            (offsets.entry->size != *offsetBytes && offsets.entry->size != *closedBytes))
            return zip.fail(offsets.name + " holds " + std::to_string(offsets.entry->size) + " bytes; " +
                            std::to_string(streamlines) + " streamlines need " +
                            (offsetBytes ? std::to_string(*offsetBytes) + " (or " + std::to_string(*closedBytes) +
                                               " with the closing offset)"
                                         : std::string("more than 2^64")));
        if (Outcome o = zip.read(offsets.name, *offsets.entry, bytes); !o.ok()) return o;
        // Since the size matched, count is either streamlines or streamlines + 1.
        const uint64_t count = bytes.size() / width;
        for (uint64_t s = 0; s < count; ++s) {
            const uint64_t first =
                width == 4 ? loadLittle<uint32_t>(&bytes[4 * s]) : loadLittle<uint64_t>(&bytes[8 * s]);
            // Only the closing offset reaches this index; it is checked but not stored, because
            // the closing offset is appended after the loop.
            if (s == streamlines) {
                if (first != vertices)
                    return zip.fail("the closing offset " + std::to_string(first) + " is not NB_VERTICES (" +
                                    std::to_string(vertices) + ")");
                break;
            }
            // Offsets start at 0, never decrease and never pass vertices; equal neighbours give
            // empty streamlines.
            if (s == 0 && first != 0) return zip.fail("the first streamline does not start at vertex 0");
            if (s > 0 && first < t.offsets.back())
                return zip.fail("streamline " + std::to_string(s) + " starts before streamline " +
                                std::to_string(s - 1));
            if (first > vertices)
                return zip.fail("streamline " + std::to_string(s) + " starts at vertex " + std::to_string(first) +
                                " of only " + std::to_string(vertices));
            t.offsets.push_back(first);
        }
        bytes = {};
    } else if (streamlines != 0) {
        // An offsets array may be absent only when there are no streamlines, and then vertices is
        // 0 too.
        return zip.fail("the archive has no offsets array");
    }
    // Either way t.offsets ends with vertices and has streamlines + 1 values: offsets 0, 4, 9 for
    // 12 vertices become 0, 4, 9, 12.
    t.offsets.push_back(vertices);

    // Named arrays and groups.
    bool groupData = false;
    std::vector<std::string> leftOut;
    for (const auto& [name, entry] : entries) {
        // These three were read above.
        if (name == "header.json" || name == positions.name || name == offsets.name) continue;
        const size_t slash = name.find('/');
        // The folder is the text before the first slash; a base that still holds a slash is a
        // nested entry and is left out below.
        const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash);
        const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
        // dpg/ entries are never read; one warning after the loop covers all of them.
        if (folder == "dpg") {
            groupData = true;
            continue;
        }
        const bool perPoint = folder == "dpv", perStreamline = folder == "dps", group = folder == "groups";
        const auto parts = splitArrayName(base);
        const auto type = parts ? scalarTypeFromName(parts->type) : std::nullopt;
        // Left out: top-level entries other than those already read, folders other than dpv, dps
        // and groups, nested paths, names that do not split, unknown types and zero components.
        if ((!perPoint && !perStreamline && !group) || base.find('/') != std::string::npos || !type ||
            parts->components < 1) {
            leftOut.push_back(name);
            continue;
        }
        const ScalarType valueType = type.value_or(ScalarType::Float32);
        if (group) {
            // Every type other than the three float types counts as a whole-number type.
            const bool integer = valueType != ScalarType::Float16 && valueType != ScalarType::Float32 &&
                                 valueType != ScalarType::Float64;
            if (!integer || parts->components != 1)
                return zip.fail(name + ": group members must be one whole number each");
            const size_t width = scalarTypeSize(valueType);
            // Both checks run before reading, so a group's entry can hold at most one value per
            // streamline.
            if (entry.size % width != 0) return zip.fail(name + " does not hold whole numbers of its type");
            if (entry.size / width > streamlines)
                return zip.fail(name + " lists " + std::to_string(entry.size / width) + " members, more than the " +
                                std::to_string(streamlines) + " streamlines");
            if (Outcome o = zip.read(name, entry, bytes); !o.ok()) return o;
            StreamlineGroup g{parts->name, {}};
            g.members.reserve(bytes.size() / width);
            for (size_t k = 0; k < bytes.size() / width; ++k) {
                const uint8_t* p = &bytes[k * width];
                int64_t signedValue = 0;
                uint64_t value = 0;
                // Each value is read at its own width and signedness; default reads a uint64.
                switch (valueType) {
                    case ScalarType::Int8: signedValue = loadLittle<int8_t>(p); break;
                    case ScalarType::Int16: signedValue = loadLittle<int16_t>(p); break;
                    case ScalarType::Int32: signedValue = loadLittle<int32_t>(p); break;
                    case ScalarType::Int64: signedValue = loadLittle<int64_t>(p); break;
                    case ScalarType::UInt8: value = loadLittle<uint8_t>(p); break;
                    case ScalarType::UInt16: value = loadLittle<uint16_t>(p); break;
                    case ScalarType::UInt32: value = loadLittle<uint32_t>(p); break;
                    default: value = loadLittle<uint64_t>(p); break;
                }
                // A negative member becomes the largest value and so fails the range check below:
                // int16 -1 names no streamline. A signed zero leaves value at 0.
                if (signedValue < 0) value = std::numeric_limits<uint64_t>::max();
                else if (signedValue > 0) value = static_cast<uint64_t>(signedValue);
                // Members are kept as uint32, so they must fit one as well as name a real
                // streamline.
                if (value >= streamlines || value > std::numeric_limits<uint32_t>::max())
                    return zip.fail(name + ": member " + std::to_string(k + 1) + " names no streamline");
                g.members.push_back(static_cast<uint32_t>(value));
            }
            // Names can collide, as "groups/a.uint8" and "groups/a.uint32" both give "a".
            for (const StreamlineGroup& other : t.groups)
                if (other.name == g.name) return zip.fail("two groups are named '" + g.name + "'");
            t.groups.push_back(std::move(g));
            continue;
        }
        // dpv arrays have one row per vertex, dps arrays one per streamline.
        const uint64_t rows = perPoint ? vertices : streamlines;
        const auto need = checkedProduct(rows, static_cast<uint64_t>(parts->components), scalarTypeSize(valueType));
        // Example: dpv "color.3.uint8" over 100 vertices must hold exactly 300 bytes.
        if (!need || entry.size != *need)
            return zip.fail(name + " holds " + std::to_string(entry.size) + " bytes; " + std::to_string(rows) +
                            (perPoint ? " vertices" : " streamlines") + " of " + std::to_string(parts->components) +
                            " " + parts->type + " values need " +
                            (need ? std::to_string(*need) : std::string("more than 2^64")));
        NamedArray a{parts->name, valueType, parts->components, {}};
        if (Outcome o = zip.read(name, entry, a.bytes); !o.ok()) return o;
        auto& list = perPoint ? t.pointData : t.streamlineData;
        // As with groups, two entries can split to the same name in one folder.
        for (const NamedArray& other : list)
            if (other.name == a.name) return zip.fail("two arrays in " + folder + "/ are named '" + a.name + "'");
        list.push_back(std::move(a));
    }
    if (groupData)
        t.warnings.push_back("The per-group data (dpg/) of " + quotedPath(path) + " are not kept.");
    if (!leftOut.empty()) {
        std::string names;
        // Names the first five and counts the rest: seven left out read as five names and " and 2
        // more".
        for (size_t k = 0; k < leftOut.size() && k < 5; ++k) names += (k ? ", " : "") + leftOut[k];
        if (leftOut.size() > 5) names += " and " + std::to_string(leftOut.size() - 5) + " more";
        t.warnings.push_back("Entries of " + quotedPath(path) + " that are no TRX array are left out: " + names + ".");
    }
    // A last check of the whole result; failing it still leaves `out` untouched.
    if (auto p = tractogramProblem(t)) return zip.fail(*p);
    out = std::move(t);
    return Outcome::done();
}

namespace {

// Builds the entry name that splitArrayName takes apart; the component count is written only when
// it is not 1, so dpv "color" with 3 uint8 values becomes "dpv/color.3.uint8".
std::string arrayFileName(const char* folder, const NamedArray& a) {
    std::string name = folder;
    name += '/';
    name += a.name;
    if (a.components != 1) {
        name += '.';
        name += std::to_string(a.components);
    }
    name += '.';
    name += scalarTypeName(a.type);
    return name;
}

// %.17g writes enough digits for each double to read back as the same value. The counts come from
// the tractogram itself, so they match the arrays written.
std::string headerJson(const Tractogram& t) {
    std::string s = "{\"DIMENSIONS\": [";
    for (size_t a = 0; a < 3; ++a) s += (a ? ", " : "") + std::to_string(t.space.dimensions[a]);
    s += "], \"VOXEL_TO_RASMM\": [";
    for (size_t r = 0; r < 4; ++r) {
        s += r ? ", [" : "[";
        for (size_t c = 0; c < 4; ++c) {
            char number[32];
            std::snprintf(number, sizeof number, "%.17g", t.space.voxelToRasmm[4 * r + c]);
            s += (c ? ", " : "") + std::string(number);
        }
        s += "]";
    }
    s += "], \"NB_VERTICES\": " + std::to_string(t.pointCount()) +
         ", \"NB_STREAMLINES\": " + std::to_string(t.streamlineCount()) + "}";
    return s;
}

}  // namespace

Outcome writeTrxFile(const std::string& path, const Tractogram& t) {
    const auto refuse = [&](const std::string& why) {
        return Outcome::failed("Cannot write " + quotedPath(path) + " as a TRX file: " + why);
    };
    if (auto p = tractogramProblem(t)) return refuse(*p);
    // The reader takes only whole numbers here, so a negative dimension would make a file it
    // refuses.
    for (int d : t.space.dimensions)
        if (d < 0) return refuse("an image dimension is negative");
    // Names become entry names: a slash or backslash would nest the entry, and a NUL would cut the
    // name at c_str(). The three-argument string keeps the NUL, which a plain literal would end
    // at.
    auto nameProblem = [](const std::string& name) {
        return name.empty() || name.find_first_of(std::string("/\\\0", 3)) != std::string::npos;
    };
    for (const auto* list : {&t.pointData, &t.streamlineData})
        for (const NamedArray& a : *list)
            if (nameProblem(a.name)) return refuse("the array name '" + a.name + "' cannot be a file name");
    for (const StreamlineGroup& g : t.groups)
        if (nameProblem(g.name)) return refuse("the group name '" + g.name + "' cannot be a file name");

    // libzip writes an archive to a temporary of its own and renames it over
    // the path it opened, but does not sync it to disk and gives it the
    // umask's permissions. So it writes over our own temporary instead, which
    // AtomicFile then syncs, gives the target's permissions and puts in place.
    AtomicFile file;
    if (Outcome o = file.open(path); !o.ok()) return o;
    file.handOver();
    int code = 0;
    std::unique_ptr<zip_t, ZipCloser> zip(
        zip_open(file.temporaryPath().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!zip) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const std::string why = zip_error_strerror(&error);
        zip_error_fini(&error);
        return Outcome::failed("Cannot write " + quotedPath(path) + ": " + why);
    }
    // Buffers handed to libzip must live until the archive is closed.
    const std::string header = headerJson(t);
    auto add = [&](const std::string& name, const void* data, size_t size) -> bool {
        // Data for an empty array is passed as null; freep 0 leaves the buffers with their owners.
        zip_source_t* source = zip_source_buffer(zip.get(), size ? data : nullptr, size, 0);
        if (!source) return false;
        // On failure the source was not taken by the archive, so it is freed here.
        const zip_int64_t index = zip_file_add(zip.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(source);
            return false;
        }
        // Every entry is stored uncompressed.
        return zip_set_file_compression(zip.get(), static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) == 0;
    };
    // Chained with && so that no entry is added after the first failure.
    bool added = add("header.json", header.data(), header.size()) &&
                 add("positions.3.float32", t.positions.data(), t.positions.size() * sizeof(float)) &&
                 add("offsets.uint64", t.offsets.data(), t.offsets.size() * sizeof(uint64_t));
    // Each named array keeps its own type and component count in its entry name.
    for (const NamedArray& a : t.pointData) added = added && add(arrayFileName("dpv", a), a.bytes.data(), a.bytes.size());
    for (const NamedArray& a : t.streamlineData)
        added = added && add(arrayFileName("dps", a), a.bytes.data(), a.bytes.size());
    for (const StreamlineGroup& g : t.groups)
        added = added && add("groups/" + g.name + ".uint32", g.members.data(), g.members.size() * sizeof(uint32_t));
    if (!added) return Outcome::failed("Cannot write " + quotedPath(path) + ": " + zip_strerror(zip.get()));
    // Entries are written only here; on failure the archive stays owned and is discarded, and the
    // temporary is never committed.
    if (zip_close(zip.get()) != 0)
        return Outcome::failed("Could not write all of " + quotedPath(path) + ": " + zip_strerror(zip.get()));
    // On success zip_close has freed the archive, so the deleter must not discard it again.
    zip.release();
    // Only now does the written archive take the target path.
    return file.commit();
}

}  // namespace vardel
