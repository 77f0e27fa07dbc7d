#pragma once

#include <cmath>
#include <cstdint>
#include <random>

namespace vardel {

// Draws for the synthetic data sets. mt19937 is fully specified; the
// standard distributions are not, so the draws are made here to keep a
// seed's data the same on every library.
class PhantomRandom {
public:
    explicit PhantomRandom(uint32_t seed) : engine_(seed) {}
    // [0, 1) in steps of 2^-24.
    double uniform() { return static_cast<double>(engine_() >> 8) * (1.0 / 16777216.0); }
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    // Standard normal (Box-Muller, one value per call).
    double normal() {
        const double u1 = 1.0 - uniform();  // (0, 1]
        const double u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }

private:
    std::mt19937 engine_;
};

}  // namespace vardel
