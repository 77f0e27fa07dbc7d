#include "io/nifti_image.h"

#include <nifti2_io.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include "common/regular_file.h"
#include "io/text_reader.h"

namespace vardel {
namespace {

// Deflate cannot shrink data by more than about 1032 to 1.
constexpr uint64_t kGzipRatio = 1032;
// Where the data of a single-file image may start at the earliest: after
// the header and the four bytes that announce extensions.
constexpr double kNifti1DataStart = 352, kNifti2DataStart = 544;

struct NiftiFree {
    void operator()(nifti_image* image) const { nifti_image_free(image); }
};

struct CFree {
    void operator()(char* p) const { std::free(p); }
};

// nifticlib prints some of its complaints to stderr whatever its debug
// level; the user gets our message instead. Points the C stream stderr at
// /dev/null while it lives (glibc lets a program set it); descriptor 2 is
// left alone, so that a sanitizer's report still reaches it. The readers
// run on the main thread.
class QuietStderr {
public:
    QuietStderr() : saved_(stderr), null_(std::fopen("/dev/null", "we")) {
        if (null_) stderr = null_;
    }
    ~QuietStderr() {
        stderr = saved_;
        if (null_) std::fclose(null_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    std::FILE* saved_;
    std::FILE* null_;
};

// What the header says before nifticlib converts it (which multiplies the
// dimensions and takes vox_offset as an integer before anyone could look).
struct RawHeader {
    int version = 0;
    bool singleFile = false;
    int64_t dim[8]{};
    double voxOffset = 0.0;
    double slope = 0.0, intercept = 0.0;
};

uint32_t swapped32(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24); }

// Reads the header of `hname` (through zlib, which reads an uncompressed
// file as it is), in either byte order; the message's tail on failure.
std::optional<std::string> readRawHeader(const std::string& hname, RawHeader& out) {
    uint64_t size = 0;
    std::string why;
    std::FILE* file = openRegularFile(hname, size, why);
    if (!file) return "its header file " + quotedPath(hname) + " cannot be opened: " + why;
    const int fd = ::dup(::fileno(file));
    std::fclose(file);
    gzFile gz = fd >= 0 ? gzdopen(fd, "rb") : nullptr;
    if (!gz) {
        if (fd >= 0) ::close(fd);
        return std::string("its header cannot be read");
    }
    union {
        nifti_1_header n1;
        nifti_2_header n2;
        unsigned char bytes[sizeof(nifti_2_header)];
    } raw{};
    const int got = gzread(gz, raw.bytes, sizeof raw.bytes);
    gzclose(gz);
    uint32_t first = 0;
    std::memcpy(&first, raw.bytes, 4);
    const bool swap = first == swapped32(348) || first == swapped32(540);
    if (swap) first = swapped32(first);
    if (got < static_cast<int>(first == 540 ? sizeof(nifti_2_header) : sizeof(nifti_1_header)))
        return std::string("not a NIfTI-1 or NIfTI-2 image: it is too short for a header");
    if (first == 348) {
        if (swap) nifti_swap_as_nifti1(&raw.n1);
        out.version = 1;
        out.singleFile = std::memcmp(raw.n1.magic, "n+1", 4) == 0;
        for (int d = 0; d < 8; ++d) out.dim[d] = raw.n1.dim[d];
        out.voxOffset = raw.n1.vox_offset;
        out.slope = raw.n1.scl_slope;
        out.intercept = raw.n1.scl_inter;
    } else if (first == 540) {
        if (swap) nifti_swap_as_nifti2(&raw.n2);
        out.version = 2;
        out.singleFile = std::memcmp(raw.n2.magic, "n+2", 4) == 0;
        std::memcpy(out.dim, raw.n2.dim, sizeof out.dim);
        out.voxOffset = static_cast<double>(raw.n2.vox_offset);
        out.slope = raw.n2.scl_slope;
        out.intercept = raw.n2.scl_inter;
    } else {
        return std::string("not a NIfTI-1 or NIfTI-2 image: its header size field is neither 348 nor 540");
    }
    return std::nullopt;
}

// The dimensions, the data's offset and the scaling of a raw header
// (nifticlib turns values that are not finite into 0).
std::optional<std::string> headerProblem(const RawHeader& h) {
    const int64_t* dim = h.dim;
    if (dim[0] < 1 || dim[0] > 7) return "its dimension count " + std::to_string(dim[0]) + " is not 1 to 7";
    for (int64_t d = 1; d <= dim[0]; ++d)
        if (dim[d] < 1) return "dimension " + std::to_string(d) + " is " + std::to_string(dim[d]);
    // Sizes are ints here (as a volume's); the product must stay within
    // what a file can hold.
    uint64_t voxels = 1;
    for (int64_t d = 1; d <= dim[0]; ++d) {
        if (dim[d] > std::numeric_limits<int>::max() || voxels > (uint64_t{1} << 48) / static_cast<uint64_t>(dim[d]))
            return std::string("its dimensions describe more voxels than any file holds");
        voxels *= static_cast<uint64_t>(dim[d]);
    }
    // As nibabel: the data of a single file start after its header; an
    // offset that is negative or not a number places them nowhere.
    const double least = !h.singleFile ? 0.0 : h.version == 2 ? kNifti2DataStart : kNifti1DataStart;
    if (!(h.voxOffset >= least) || h.voxOffset > static_cast<double>(uint64_t{1} << 52)) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", h.voxOffset);
        return "its data offset (vox_offset " + std::string(text) + ") " +
               (h.singleFile && std::isfinite(h.voxOffset) && h.voxOffset < least
                    ? "lies inside the header, which ends at byte " + std::to_string(static_cast<int>(least))
                    : std::string("is no place in the file"));
    }
    // nibabel's rule: a slope of 0 or not finite means no scaling; a valid
    // slope with an intercept that is not finite is an error.
    if (h.slope != 0.0 && std::isfinite(h.slope) && !std::isfinite(h.intercept))
        return std::string("its scaling has a slope but an intercept (scl_inter) that is not a finite number");
    return std::nullopt;
}

std::optional<uint64_t> fileSize(const char* path) {
    struct stat st {};
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

template <typename T>
void convert(const void* data, size_t count, std::vector<float>& out, double slope, double intercept) {
    const T* v = static_cast<const T*>(data);
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<float>(static_cast<double>(v[i]) * slope + intercept);
}

template <typename T>
void convertPlain(const void* data, size_t count, std::vector<float>& out) {
    const T* v = static_cast<const T*>(data);
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<float>(v[i]);
}

Affine baseAffine(const nifti_image& n) {
    // nibabel's get_base_affine: voxel sizes on the diagonal, x flipped,
    // the centre of the image at the origin.
    const double zoom[3] = {std::fabs(n.dx) > 0 ? n.dx : 1.0, std::fabs(n.dy) > 0 ? n.dy : 1.0,
                            std::fabs(n.dz) > 0 ? n.dz : 1.0};
    const double dims[3] = {static_cast<double>(n.nx), static_cast<double>(n.ny), static_cast<double>(n.nz)};
    Affine a = kIdentityAffine;
    const double sign[3] = {-1.0, 1.0, 1.0};
    for (size_t i = 0; i < 3; ++i) {
        a[5 * i] = sign[i] * zoom[i];
        a[4 * i + 3] = -(dims[i] - 1.0) / 2.0 * sign[i] * zoom[i];
    }
    return a;
}

}  // namespace

bool isNiftiPath(const std::string& path) {
    std::string lower;
    for (char c : path) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.ends_with(".nii") || lower.ends_with(".nii.gz");
}

Outcome readNiftiImage(const std::string& path, const std::string& kind, NiftiImage& out) {
    const auto fail = [&](const std::string& what) {
        return Outcome::failed(kind + " " + quotedPath(path) + ": " + what);
    };
    {
        // A FIFO would wait for a writer; a device or a folder is no image.
        uint64_t size = 0;
        std::string why;
        std::FILE* file = openRegularFile(path, size, why);
        if (!file) return Outcome::failed("Cannot open " + kind + " " + quotedPath(path) + ": " + why);
        std::fclose(file);
    }
    nifti_set_debug_level(0);
    const QuietStderr quiet;

    // The raw header first, in its own byte order.
    {
        const std::unique_ptr<char, CFree> hname(nifti_findhdrname(path.c_str()));
        if (!hname) return fail("not a NIfTI-1 or NIfTI-2 image (no header file is found for it)");
        RawHeader raw;
        if (auto p = readRawHeader(hname.get(), raw)) return fail(*p);
        if (auto p = headerProblem(raw)) return fail(*p);
    }

    std::unique_ptr<nifti_image, NiftiFree> image(nifti_image_read(path.c_str(), 0));
    if (!image) return fail("not a NIfTI-1 or NIfTI-2 image, or its header is damaged");
    const nifti_image& n = *image;
    const int datatype = n.datatype;
    const bool numeric = datatype == DT_UINT8 || datatype == DT_INT8 || datatype == DT_INT16 ||
                         datatype == DT_UINT16 || datatype == DT_INT32 || datatype == DT_UINT32 ||
                         datatype == DT_INT64 || datatype == DT_UINT64 || datatype == DT_FLOAT32 ||
                         datatype == DT_FLOAT64;
    if (!numeric) return fail("its data type " + std::string(nifti_datatype_string(datatype)) + " is not a number type");
    if (n.nvox <= 0 || n.nbyper <= 0 || n.nx < 1 || n.ny < 1 || n.nz < 1)
        return fail("its dimensions describe no voxels");
    // A slope of 0 means no scaling (the header was checked for the rest).
    const bool scaled = n.scl_slope != 0.0 && std::isfinite(n.scl_slope);
    const uint64_t bytes = static_cast<uint64_t>(n.nvox) * static_cast<uint64_t>(n.nbyper);
    {
        const auto size = n.iname ? fileSize(n.iname) : std::nullopt;
        if (!size) return fail("its image data file cannot be found");
        const bool packed = nifti_is_gzfile(n.iname) != 0;
        const uint64_t offset = n.iname_offset > 0 ? static_cast<uint64_t>(n.iname_offset) : 0;
        if (packed ? offset + bytes > *size * kGzipRatio + (uint64_t{1} << 20) : offset + bytes > *size)
            return fail("its " + std::to_string(n.nvox) + " voxels need " + std::to_string(bytes) +
                        " bytes of data; the file is too short for them");
    }
    if (nifti_image_load(image.get()) < 0 || !n.data)
        return fail("its image data cannot be read: the file is cut short or damaged");

    NiftiImage result;
    result.size = {static_cast<int>(n.nx), static_cast<int>(n.ny), static_cast<int>(n.nz)};
    const uint64_t perVolume = static_cast<uint64_t>(n.nx) * static_cast<uint64_t>(n.ny) * static_cast<uint64_t>(n.nz);
    const uint64_t volumes = static_cast<uint64_t>(n.nvox) / perVolume;
    if (volumes > static_cast<uint64_t>(std::numeric_limits<int>::max())) return fail("it has too many volumes");
    result.volumes = static_cast<int>(volumes);
    // nifticlib gives 1 for every dimension past the header's count.
    result.volumeShape = {static_cast<int>(std::max<int64_t>(n.nt, 1)), static_cast<int>(std::max<int64_t>(n.nu, 1)),
                          static_cast<int>(std::max<int64_t>(n.nv, 1)), static_cast<int>(std::max<int64_t>(n.nw, 1))};
    const size_t count = static_cast<size_t>(n.nvox);
    try {
        result.values.resize(count);
    } catch (const std::bad_alloc&) {
        return fail("too large to read into memory");
    }
    const double slope = scaled ? n.scl_slope : 1.0;
    const double intercept = scaled ? n.scl_inter : 0.0;
    auto fill = [&](auto typeTag) {
        using T = decltype(typeTag);
        if (scaled) convert<T>(n.data, count, result.values, slope, intercept);
        else convertPlain<T>(n.data, count, result.values);
    };
    switch (datatype) {
        case DT_UINT8: fill(uint8_t{}); break;
        case DT_INT8: fill(int8_t{}); break;
        case DT_INT16: fill(int16_t{}); break;
        case DT_UINT16: fill(uint16_t{}); break;
        case DT_INT32: fill(int32_t{}); break;
        case DT_UINT32: fill(uint32_t{}); break;
        case DT_INT64: fill(int64_t{}); break;
        case DT_UINT64: fill(uint64_t{}); break;
        case DT_FLOAT32: fill(float{}); break;
        default: fill(double{}); break;
    }
    if (n.sform_code > 0) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) result.voxelToWorld[static_cast<size_t>(4 * r + c)] = n.sto_xyz.m[r][c];
    } else if (n.qform_code > 0) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) result.voxelToWorld[static_cast<size_t>(4 * r + c)] = n.qto_xyz.m[r][c];
    } else {
        result.voxelToWorld = baseAffine(n);
    }
    for (double v : result.voxelToWorld)
        if (!std::isfinite(v)) return fail("its voxel-to-world affine holds a value that is not finite");
    out = std::move(result);
    return Outcome::done();
}

Outcome readTensorImage(const std::string& path, TensorOrder order, TensorField& out) {
    NiftiImage image;
    if (Outcome o = readNiftiImage(path, "Tensor image", image); !o.ok()) return o;
    const auto fail = [&](const std::string& what) {
        return Outcome::failed("Tensor image " + quotedPath(path) + ": " + what);
    };
    if (image.volumes != 6)
        return fail("it has " + std::to_string(image.volumes) + " volumes; a tensor image has six components");
    // Six volumes of one series (4-D), or one time point of six components
    // (5-D, as NIfTI stores vectors); 2 time points of 3 values are no tensors.
    const auto& shape = image.volumeShape;
    const bool series = shape == std::array<int, 4>{6, 1, 1, 1};
    const bool components = shape == std::array<int, 4>{1, 6, 1, 1};
    if (!series && !components)
        return fail("its six volumes are " + std::to_string(shape[0]) + " time points of " +
                    std::to_string(shape[1] * shape[2] * shape[3]) +
                    " values each; a tensor image has six components at one time point (or six volumes of one "
                    "series)");
    const auto inverse = invert(image.voxelToWorld);
    if (!inverse) return fail("its voxel-to-world affine cannot be inverted");
    TensorField field;
    field.size = image.size;
    field.worldToVoxel = *inverse;
    try {
        interleaveTensorVolumes(image.values, order, field);
    } catch (const std::bad_alloc&) {
        return fail("too large to hold in memory");
    }
    out = std::move(field);
    return Outcome::done();
}

Outcome readScalarImage(const std::string& path, ScalarImage& out) {
    NiftiImage image;
    if (Outcome o = readNiftiImage(path, "Image", image); !o.ok()) return o;
    if (image.volumes != 1)
        return Outcome::failed("Image " + quotedPath(path) + ": it has " + std::to_string(image.volumes) +
                               " volumes; a scalar image has one");
    if (!invert(image.voxelToWorld))
        return Outcome::failed("Image " + quotedPath(path) + ": its voxel-to-world affine cannot be inverted");
    ScalarImage s;
    s.sizeX = image.size[0];
    s.sizeY = image.size[1];
    s.sizeZ = image.size[2];
    s.voxelToWorld = image.voxelToWorld;
    float low = std::numeric_limits<float>::max(), high = std::numeric_limits<float>::lowest();
    for (float v : image.values)
        if (std::isfinite(v)) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    if (low > high) low = high = 0.0f;
    s.valueMin = low;
    s.valueMax = high;
    const double range = static_cast<double>(high) - static_cast<double>(low);
    s.voxels = std::move(image.values);
    for (float& v : s.voxels)
        v = !std::isfinite(v) || range <= 0.0 ? 0.0f : static_cast<float>((static_cast<double>(v) - low) / range);
    out = std::move(s);
    return Outcome::done();
}

}  // namespace vardel
