#include "io/nifti_image.h"

#include <nifti2_io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "io/text_reader.h"

namespace vardel {
namespace {

// Deflate cannot shrink data by more than about 1032 to 1.
constexpr uint64_t kGzipRatio = 1032;

struct NiftiFree {
    void operator()(nifti_image* image) const { nifti_image_free(image); }
};

std::optional<uint64_t> fileSize(const char* path) {
    struct stat st {};
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

// The dimensions of a raw header, checked before nifticlib multiplies them.
std::optional<std::string> dimensionProblem(const int64_t* dim) {
    if (dim[0] < 1 || dim[0] > 7) return "its dimension count " + std::to_string(dim[0]) + " is not 1 to 7";
    for (int64_t d = 1; d <= dim[0]; ++d)
        if (dim[d] < 1) return "dimension " + std::to_string(d) + " is " + std::to_string(dim[d]);
    return std::nullopt;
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
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return Outcome::failed("Cannot open " + kind + " " + quotedPath(path) + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return fail("not a regular file");
    nifti_set_debug_level(0);

    // The raw header first: nifticlib multiplies the dimensions as it
    // converts the header, before anyone could look at them.
    {
        int version = 0;
        void* raw = nifti_read_header(path.c_str(), &version, 1);
        if (!raw) return fail("not a NIfTI-1 or NIfTI-2 image, or its header is damaged");
        int64_t dim[8];
        if (version == 2) {
            std::memcpy(dim, static_cast<nifti_2_header*>(raw)->dim, sizeof dim);
        } else {
            for (int d = 0; d < 8; ++d) dim[d] = static_cast<nifti_1_header*>(raw)->dim[d];
        }
        std::free(raw);
        if (auto p = dimensionProblem(dim)) return fail(*p);
        // Sizes are ints here (as a volume's); the product must stay within
        // what a file can hold.
        uint64_t voxels = 1;
        for (int64_t d = 1; d <= dim[0]; ++d) {
            if (dim[d] > std::numeric_limits<int>::max() ||
                voxels > (uint64_t{1} << 48) / static_cast<uint64_t>(dim[d]))
                return fail("its dimensions describe more voxels than any file holds");
            voxels *= static_cast<uint64_t>(dim[d]);
        }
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
    const uint64_t bytes = static_cast<uint64_t>(n.nvox) * static_cast<uint64_t>(n.nbyper);
    {
        const auto size = n.iname ? fileSize(n.iname) : std::nullopt;
        if (!size) return fail("its image data file cannot be found");
        const bool packed = nifti_is_gzfile(n.iname) != 0;
        const uint64_t offset = n.iname_offset > 0 ? static_cast<uint64_t>(n.iname_offset) : 0;
        if (packed ? bytes > *size * kGzipRatio + (uint64_t{1} << 20) : offset + bytes > *size)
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
    const size_t count = static_cast<size_t>(n.nvox);
    try {
        result.values.resize(count);
    } catch (const std::bad_alloc&) {
        return fail("too large to read into memory");
    }
    // nibabel's rule: a slope of 0 or not finite means no scaling.
    const bool scaled = n.scl_slope != 0.0 && std::isfinite(n.scl_slope);
    const double slope = scaled ? n.scl_slope : 1.0;
    const double intercept = scaled && std::isfinite(n.scl_inter) ? n.scl_inter : 0.0;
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
