#pragma once

#include <array>

#include "data/fiber.h"

namespace vardel {

// The six distinct components of a symmetric 3 x 3 tensor, in world axes:
// xx, xy, xz, yy, yz, zz.
using TensorComponents = std::array<double, 6>;

// Eigen-decomposition of a symmetric 3 x 3 matrix: eigenvalues in
// descending order, vectors[k] the unit eigenvector of values[k].
struct SymmetricEigen {
    std::array<double, 3> values{};
    std::array<std::array<double, 3>, 3> vectors{};
};

// Cyclic Jacobi rotations in double precision: accurate for the nearly
// equal eigenvalues of isotropic tissue, where closed-form cubic solutions
// lose most of their digits. The signs are fixed so that the result does
// not depend on rounding: the largest component (by magnitude) of the
// first two vectors is positive, and the third is their cross product, so
// the vectors form a right-handed rotation.
SymmetricEigen eigenSymmetric3(const TensorComponents& d);

// Fractional anisotropy from the three eigenvalues:
// sqrt(1/2) * sqrt((l1-l2)^2 + (l2-l3)^2 + (l3-l1)^2) / sqrt(l1^2 + l2^2 + l3^2);
// 0 for the zero tensor.
double fractionalAnisotropy(double l1, double l2, double l3);

// A fiber sample from a tensor: eigenvalues descending, the eigenvectors as
// the frame's first three columns, the FA from the eigenvalues.
FiberSample sampleFromTensor(const TensorComponents& d);

}  // namespace vardel
