#include "data/affine.h"

#include <cctype>
#include <cmath>
#include <limits>

#include "data/diffusion_tensor.h"

namespace vardel {

Affine multiply(const Affine& a, const Affine& b) {
    Affine out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k) s += a[4 * r + k] * b[4 * k + c];
            out[4 * r + c] = s;
        }
    return out;
}

std::optional<Affine> invert(const Affine& a) {
    // Gauss-Jordan elimination with partial pivoting on [a | I].
    double m[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c) m[r][c] = c < 4 ? a[4 * r + c] : (c - 4 == r ? 1.0 : 0.0);
    double scale = 0.0;
    for (double v : a) {
        if (!std::isfinite(v)) return std::nullopt;
        scale = std::fmax(scale, std::fabs(v));
    }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
        if (std::fabs(m[pivot][col]) <= scale * 1e-12) return std::nullopt;
        if (pivot != col)
            for (int c = 0; c < 8; ++c) std::swap(m[pivot][c], m[col][c]);
        const double p = m[col][col];
        for (int c = 0; c < 8; ++c) m[col][c] /= p;
        for (int r = 0; r < 4; ++r) {
            if (r == col || m[r][col] == 0.0) continue;
            const double f = m[r][col];
            for (int c = 0; c < 8; ++c) m[r][c] -= f * m[col][c];
        }
    }
    Affine out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            out[4 * r + c] = m[r][c + 4];
            if (!std::isfinite(out[4 * r + c])) return std::nullopt;
        }
    return out;
}

std::array<double, 3> apply(const Affine& a, double x, double y, double z) {
    return {a[0] * x + a[1] * y + a[2] * z + a[3], a[4] * x + a[5] * y + a[6] * z + a[7],
            a[8] * x + a[9] * y + a[10] * z + a[11]};
}

std::optional<AxisOrientation> axisOrientation(const Affine& a) {
    // Normalised columns of the 3 x 3 part (a zero column stays zero).
    double rs[3][3];
    for (int c = 0; c < 3; ++c) {
        double norm = 0.0;
        for (int r = 0; r < 3; ++r) norm += a[4 * r + c] * a[4 * r + c];
        norm = std::sqrt(norm);
        if (!std::isfinite(norm)) return std::nullopt;
        if (norm == 0.0) norm = 1.0;
        for (int r = 0; r < 3; ++r) rs[r][c] = a[4 * r + c] / norm;
    }
    // Polar decomposition: R = RS (RS^T RS)^(-1/2), through the
    // eigen-decomposition of the symmetric RS^T RS, whose eigenvalues are
    // the squared singular values of RS.
    TensorComponents g{};
    const int pairs[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
    for (int k = 0; k < 6; ++k)
        for (int r = 0; r < 3; ++r) g[static_cast<size_t>(k)] += rs[r][pairs[k][0]] * rs[r][pairs[k][1]];
    const SymmetricEigen e = eigenSymmetric3(g);
    const double largest = std::sqrt(std::fmax(e.values[0], 0.0));
    const double tolerance = largest * 3.0 * std::numeric_limits<double>::epsilon();
    double inverseRoot[3][3] = {};
    for (size_t k = 0; k < 3; ++k) {
        const double singular = std::sqrt(std::fmax(e.values[k], 0.0));
        if (!(singular > tolerance)) return std::nullopt;
        for (size_t i = 0; i < 3; ++i)
            for (size_t j = 0; j < 3; ++j) inverseRoot[i][j] += e.vectors[k][i] * e.vectors[k][j] / singular;
    }
    double r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            r[i][j] = 0.0;
            for (int k = 0; k < 3; ++k) r[i][j] += rs[i][k] * inverseRoot[k][j];
        }
    AxisOrientation out;
    for (int in = 0; in < 3; ++in) {
        int best = 0;
        for (int w = 1; w < 3; ++w)
            if (std::fabs(r[w][in]) > std::fabs(r[best][in])) best = w;
        if (r[best][in] == 0.0) return std::nullopt;
        out.axis[static_cast<size_t>(in)] = best;
        out.sign[static_cast<size_t>(in)] = r[best][in] < 0.0 ? -1 : 1;
        for (int c = 0; c < 3; ++c) r[best][c] = 0.0;
    }
    return out;
}

std::optional<AxisOrientation> orientationFromCodes(const std::string_view codes) {
    static constexpr char kLow[3] = {'L', 'P', 'I'};
    static constexpr char kHigh[3] = {'R', 'A', 'S'};
    if (codes.size() != 3) return std::nullopt;
    AxisOrientation out;
    bool used[3] = {false, false, false};
    for (size_t i = 0; i < 3; ++i) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(codes[i])));
        int axis = -1, sign = 0;
        for (int w = 0; w < 3; ++w) {
            if (c == kHigh[w]) axis = w, sign = 1;
            if (c == kLow[w]) axis = w, sign = -1;
        }
        if (axis < 0 || used[axis]) return std::nullopt;
        used[axis] = true;
        out.axis[i] = axis;
        out.sign[i] = sign;
    }
    return out;
}

std::array<char, 3> axisCodes(const AxisOrientation& o) {
    static constexpr char kLow[3] = {'L', 'P', 'I'};
    static constexpr char kHigh[3] = {'R', 'A', 'S'};
    std::array<char, 3> out{};
    for (size_t i = 0; i < 3; ++i) {
        const auto w = static_cast<size_t>(o.axis[i]);
        out[i] = o.sign[i] > 0 ? kHigh[w] : kLow[w];
    }
    return out;
}

}  // namespace vardel
