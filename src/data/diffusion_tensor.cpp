#include "data/diffusion_tensor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vardel {
namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

// Flips `v` so that its largest component by magnitude is positive.
void fixSign(std::array<double, 3>& v) {
    size_t k = 0;
    for (size_t i = 1; i < 3; ++i)
        if (std::fabs(v[i]) > std::fabs(v[k])) k = i;
    if (v[k] < 0.0)
        for (double& x : v) x = -x;
}

}  // namespace

SymmetricEigen eigenSymmetric3(const TensorComponents& d) {
    Matrix a{{{d[0], d[1], d[2]}, {d[1], d[3], d[4]}, {d[2], d[4], d[5]}}};
    Matrix v{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    double norm = 0.0;
    for (const auto& row : a)
        for (double x : row) norm += x * x;
    constexpr double kEps = std::numeric_limits<double>::epsilon();
    for (int sweep = 0; sweep < 64; ++sweep) {
        const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        if (off <= kEps * kEps * norm * 1e-4 || off == 0.0) break;
        for (int p = 0; p < 2; ++p) {
            for (int q = p + 1; q < 3; ++q) {
                if (a[p][q] == 0.0) continue;
                // Rotation in the (p, q) plane that zeroes a[p][q].
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                const double t = std::isinf(theta * theta)
                                     ? 0.5 / theta
                                     : std::copysign(1.0, theta) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0);
                const double s = t * c;
                // a := J^T a J, v := v J with J the identity but for
                // J[p][p] = J[q][q] = c, J[p][q] = s, J[q][p] = -s.
                for (int k = 0; k < 3; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
        }
    }
    std::array<int, 3> order{0, 1, 2};
    std::stable_sort(order.begin(), order.end(), [&a](int i, int j) { return a[i][i] > a[j][j]; });
    SymmetricEigen out;
    for (size_t k = 0; k < 3; ++k) {
        const int c = order[k];
        out.values[k] = a[c][c];
        out.vectors[k] = {v[0][c], v[1][c], v[2][c]};
    }
    fixSign(out.vectors[0]);
    fixSign(out.vectors[1]);
    const auto& e1 = out.vectors[0];
    const auto& e2 = out.vectors[1];
    out.vectors[2] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    return out;
}

double fractionalAnisotropy(double l1, double l2, double l3) {
    const double denominator = l1 * l1 + l2 * l2 + l3 * l3;
    if (denominator == 0.0) return 0.0;
    const double spread = (l1 - l2) * (l1 - l2) + (l2 - l3) * (l2 - l3) + (l3 - l1) * (l3 - l1);
    return std::sqrt(0.5 * spread / denominator);
}

FiberSample sampleFromTensor(const TensorComponents& d) {
    const SymmetricEigen e = eigenSymmetric3(d);
    FiberSample s;
    for (size_t k = 0; k < 3; ++k) {
        s.eigenvalues[k] = static_cast<float>(e.values[k]);
        for (size_t i = 0; i < 3; ++i) s.directions[3 * k + i] = static_cast<float>(e.vectors[k][i]);
    }
    s.fa = static_cast<float>(fractionalAnisotropy(e.values[0], e.values[1], e.values[2]));
    return s;
}

}  // namespace vardel
