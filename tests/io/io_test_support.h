/*
 * Helpers shared by the io tests. TempDir gives each test its own folder under the system temp
 * path and deletes it on destruction. readText and fixture locate and read files. fiveFiberSet
 * builds a small in-memory FiberSet, and BundleFiles writes parts of it as three tractogram files
 * in a TempDir it owns.
 */
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/fiber_set.h"
#include "io/tractogram_fiber_files.h"

namespace vardel::test {

// A fresh folder per test, removed afterwards.
class TempDir {
public:
    TempDir() {
        // The pid separates concurrent test processes, and the static counter separates folders
        // within one process. For example, the third TempDir in process 4242 is vardel_io_4242_2.
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("vardel_io_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        // Anything left under the same name by an earlier process with a reused pid is cleared
        // first.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // The error_code overload keeps the destructor from throwing if removal fails.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // Only builds the path and creates nothing. file("") yields the folder itself, which the NIfTI
    // test opens as a folder.
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::string write(const std::string& name, const std::string& content) const {
        const std::string p = file(name);
        // Binary mode writes the bytes exactly. The temporary stream is flushed and closed at the
        // end of the statement, before the path is returned.
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }

private:
    std::filesystem::path path_;
};

// A file that cannot be opened yields an empty string.
inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string fixture(const std::string& name) { return std::string(VARDEL_FIXTURES) + "/" + name; }

// Five fibers whose coordinates print exactly with six decimals, each with
// its own mean FA; flags reset as after a load.
inline FiberSet fiveFiberSet() {
    // Every coordinate is a multiple of 0.25, exact in binary and in six decimals, so written text
    // reads back unchanged.
    const std::vector<std::vector<Vec3>> lines = {
        {{0, 0, 0}, {1, 0, 0}, {2, 0.5f, 0}, {3, 1, 0}},
        {{0, 1, 0}, {1, 1, 0}, {2, 1.5f, 0}, {3, 2, 0}},
        {{0, 0, 5}, {1, 0, 5}, {2, 0, 5}},
        {{0, 1, 5}, {1, 1, 5}, {2, 1, 5}, {3, 1, 5}, {4, 1.25f, 5}},
        {{1.5f, -2, 2}, {1.5f, 0, 2.5f}, {1.5f, 2, 3}, {1.5f, 4, 3.5f}},
    };
    const float fa[] = {0.5f, 0.5625f, 0.75f, 0.8125f, 0.25f};
    FiberSet set;
    set.fibers.resize(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        set.fibers[i].setPoints(lines[i]);
        // The curvature is computed from the points just set, and the mean FA is assigned
        // afterwards.
        set.fibers[i].computeCurvature();
        set.fibers[i].meanFA = fa[i];
    }
    set.resetFiberFlags();
    return set;
}

// Three bundles of the five-fiber set as files of three formats: AF_L.trk
// (fibers 0, 1), CST_R.tck (2) and UF.trx (3, 4).
struct BundleFiles {
    // dir is declared before the strings. Members are initialised in declaration order, so the
    // folder exists before write() uses it.
    TempDir dir;
    std::string af = write("AF_L.trk", {0, 1}), cst = write("CST_R.tck", {2}), uf = write("UF.trx", {3, 4});

    std::string write(const std::string& name, const std::vector<int>& chosen) const {
        std::vector<std::string> dropped;
        const std::string path = dir.file(name);
        // EXPECT rather than ASSERT, because this function returns a value. Each call writes from
        // a freshly built five-fiber set.
        EXPECT_TRUE(writeFibersAsTractogram(path, fiveFiberSet(), chosen, dropped).ok());
        return path;
    }
};

}  // namespace vardel::test
