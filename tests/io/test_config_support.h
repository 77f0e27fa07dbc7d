#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/fiber_set.h"
#include "io/io_test_support.h"  // readText

namespace vardel::test {

// A fresh folder per test, removed afterwards.
class ConfigFolder {
public:
    ConfigFolder() {
        static int counter = 0;
        root_ = std::filesystem::temp_directory_path() /
                ("vardel_conf_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "a");
    }
    ~ConfigFolder() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    const std::filesystem::path& root() const { return root_; }
    // The folder the configuration is written to.
    std::string path(const std::string& name) const { return (root_ / "a" / name).string(); }

private:
    std::filesystem::path root_;
};

inline void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline Fiber fiberOf(const std::vector<Vec3>& points, float fa) {
    Fiber f;
    f.setPoints(points);
    f.computeCurvature();
    f.meanFA = fa;
    return f;
}

// A set holding both lists of an abstraction, with values that "%f" writes
// exactly: three original fibers and two abstract lines.
inline FiberSet abstractedSet() {
    FiberSet set;
    set.originalFibers = {fiberOf({{0, 0, 0}, {1, 0.5f, 0}, {2, 1, 0.25f}}, 0.25f),
                          fiberOf({{0, 1, 0}, {1, 1.5f, 0}}, 0.5f),
                          fiberOf({{5, 5, 5}, {6, 5, 5}, {7, 5.5f, 5}, {8, 6, 5}}, 0.75f)};
    set.originalEmbedding = {{0, 0}, {2, 1}, {4, 3}};
    set.originalClosestPointDistances = {0, 0.25f, 1, 0.5f, 0, 0.75f, 1, 0.125f, 0};
    set.originalProfileDistances.assign(9, 0.5f);
    set.originalFaDistances.assign(9, 0.5f);
    set.abstractFibers = {fiberOf({{0, 0.5f, 0}, {2, 1.25f, 0.125f}}, 0.375f),
                          fiberOf({{5, 5, 5}, {8, 6, 5}}, 0.75f)};
    set.abstractEmbedding = {{1, 1}, {3, 2}};
    set.abstractClosestPointDistances = {0, 1, 0.5f, 0};
    set.abstractProfileDistances.assign(4, 0.5f);
    set.abstractFaDistances.assign(4, 0.5f);
    set.abstractIndex = {0, 0, 1};
    set.center = {1.5f, -2.25f, 3.0f};
    set.scale = 0.125f;
    set.abstractionAvailable = 1;
    return set;
}

inline std::vector<float> pointsOf(const std::vector<Fiber>& fibers) {
    std::vector<float> flat;
    for (const Fiber& f : fibers)
        for (const Vec3& p : f.points) flat.insert(flat.end(), {p.x, p.y, p.z});
    return flat;
}

inline std::vector<float> flat(const std::vector<Point2>& points) {
    std::vector<float> v;
    for (const Point2& p : points) v.insert(v.end(), {p.x, p.y});
    return v;
}

}  // namespace vardel::test
