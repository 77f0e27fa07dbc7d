#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "data/dti_reader.h"
#include "data/phantom.h"

namespace vardel {
namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Phantom, SeedGivesTheSameFileAndBundlesDiffer) {
    const std::string a = testing::TempDir() + "/phantom_a.data";
    const std::string b = testing::TempDir() + "/phantom_b.data";
    const std::string c = testing::TempDir() + "/phantom_c.data";
    PhantomOptions options;
    options.fibers = 50;
    options.points = 30;
    options.seed = 11;
    ASSERT_TRUE(writePhantomFile(a, options).ok());
    ASSERT_TRUE(writePhantomFile(b, options).ok());
    options.seed = 12;
    ASSERT_TRUE(writePhantomFile(c, options).ok());
    EXPECT_EQ(readText(a), readText(b));
    EXPECT_NE(readText(a), readText(c));

    FiberSet set;
    const Outcome r = loadDtiFile(set, a);
    ASSERT_TRUE(r.ok()) << r.message;
    ASSERT_EQ(set.fiberCount(), 50);
    for (const Fiber& f : set.fibers) {
        EXPECT_GE(f.pointCount, 20);
        EXPECT_LE(f.pointCount, 40);
        EXPECT_GT(f.meanFA, 0.2f);
        EXPECT_LT(f.meanFA, 1.0f);
        // The principal direction follows the line.
        const Vec3 d{f.points[2].x - f.points[0].x, -(f.points[2].y - f.points[0].y),
                     f.points[2].z - f.points[0].z};
        const float* e1 = f.samples[1].directions.data();
        const float cosine = (d.x * e1[0] + d.y * e1[1] + d.z * e1[2]) /
                             std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        EXPECT_GT(cosine, 0.99f);
        EXPECT_GE(f.samples[0].eigenvalues[0], f.samples[0].eigenvalues[1]);
        EXPECT_GE(f.samples[0].eigenvalues[1], f.samples[0].eigenvalues[2]);
    }
    // Fibers i and i + 5 share a bundle: bundle means separate in length,
    // FA or curvature.
    auto bundleMean = [&](int b, auto field) {
        float s = 0;
        for (int i = b; i < 50; i += 5) s += field(set.fibers[i]);
        return s / 10;
    };
    for (int p = 0; p < 5; ++p) {
        for (int q = p + 1; q < 5; ++q) {
            SCOPED_TRACE(std::to_string(p) + " vs " + std::to_string(q));
            const float dl = std::fabs(bundleMean(p, [](const Fiber& f) { return f.length; }) -
                                       bundleMean(q, [](const Fiber& f) { return f.length; }));
            const float df = std::fabs(bundleMean(p, [](const Fiber& f) { return f.meanFA; }) -
                                       bundleMean(q, [](const Fiber& f) { return f.meanFA; }));
            const float dc = std::fabs(bundleMean(p, [](const Fiber& f) { return f.meanCurvature; }) -
                                       bundleMean(q, [](const Fiber& f) { return f.meanCurvature; }));
            EXPECT_TRUE(dl > 5.0f || df > 0.04f || dc > 0.01f) << dl << " " << df << " " << dc;
        }
    }
}

TEST(Phantom, BundledSampleLoads) {
    FiberSet set;
    const Outcome r = loadDtiFile(set, std::string(VARDEL_SOURCE_DIR) + "/samples/phantom_small.data");
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(set.fiberCount(), 300);
}

}  // namespace
}  // namespace vardel
