// Writes a synthetic whole-brain tractogram as an MRtrix .tck file: bundles
// of curved streamlines through a 140 x 170 x 120 mm box, each bundle a bent
// core path with its fibers spread around it. Deterministic for given
// arguments, so that benchmarks and screenshots can be repeated.
//
//   make_tractogram OUT.tck STREAMLINES POINTS [BUNDLES]
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

struct Rng {
    uint64_t state;
    double next() {  // uniform in [0, 1)
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    }
    double range(double lo, double hi) { return lo + (hi - lo) * next(); }
};

struct Bundle {
    double a[3], b[3], bend[3];  // end points and the offset of the middle
    double radius;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: make_tractogram OUT.tck STREAMLINES POINTS [BUNDLES]\n");
        return 2;
    }
    const long count = std::atol(argv[2]);
    const int points = std::atoi(argv[3]);
    const int bundles = argc > 4 ? std::atoi(argv[4]) : 60;
    if (count <= 0 || points < 2 || bundles <= 0) return 2;

    Rng rng{12345};
    const double half[3] = {70.0, 85.0, 60.0};
    std::vector<Bundle> shapes(static_cast<size_t>(bundles));
    for (Bundle& s : shapes) {
        for (int k = 0; k < 3; ++k) {
            s.a[k] = rng.range(-half[k], half[k]);
            s.b[k] = rng.range(-half[k], half[k]);
            s.bend[k] = rng.range(-30.0, 30.0);
        }
        s.radius = rng.range(2.0, 8.0);
    }

    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    // The data offset is written into the header itself: pad it to a fixed width.
    const std::string head = "mrtrix tracks\ndatatype: Float32LE\ncount: " + std::to_string(count) +
                             "\ntotal_count: " + std::to_string(count) + "\nfile: . ";
    const size_t offset = head.size() + 16;
    std::string header = head + std::to_string(offset);
    header.append(offset - 5 - header.size(), ' ');
    header += "\nEND\n";
    header.resize(offset, '\0');
    std::fwrite(header.data(), 1, header.size(), out);

    std::vector<float> line(3 * static_cast<size_t>(points + 1));
    for (long i = 0; i < count; ++i) {
        const Bundle& s = shapes[static_cast<size_t>(i % bundles)];
        double off[3];
        for (double& o : off) o = rng.range(-s.radius, s.radius);
        const double wobble = rng.range(0.0, 6.28);
        for (int p = 0; p < points; ++p) {
            const double t = static_cast<double>(p) / (points - 1);
            const double mid = 4.0 * t * (1.0 - t);
            for (int k = 0; k < 3; ++k) {
                const double v = s.a[k] + (s.b[k] - s.a[k]) * t + s.bend[k] * mid + off[k] * (0.6 + 0.4 * mid) +
                                 0.8 * std::sin(12.0 * t + wobble + k);
                line[3 * static_cast<size_t>(p) + static_cast<size_t>(k)] = static_cast<float>(v);
            }
        }
        const float nan = std::numeric_limits<float>::quiet_NaN();
        line[3 * static_cast<size_t>(points)] = line[3 * static_cast<size_t>(points) + 1] =
            line[3 * static_cast<size_t>(points) + 2] = nan;
        std::fwrite(line.data(), sizeof(float), line.size(), out);
    }
    const float inf = std::numeric_limits<float>::infinity();
    const float end[3] = {inf, inf, inf};
    std::fwrite(end, sizeof(float), 3, out);
    return std::fclose(out) == 0 ? 0 : 1;
}
