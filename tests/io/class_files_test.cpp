#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "io/class_files.h"
#include "io/data_files.h"
#include "io/fiber_files_as_classes.h"
#include "io/result_colours.h"
#include "io/tractogram_fiber_files.h"
#include "io/tractogram_files.h"
#include "io_test_support.h"
#include "selection/class_names.h"
#include "selection/class_palette.h"

namespace vardel {
namespace {

using test::fiveFiberSet;
using test::TempDir;

// Writes fibers `chosen` of the five-fiber set as a tractography file.
std::string writeBundle(const TempDir& dir, const std::string& name, const std::vector<int>& chosen) {
    const std::string path = dir.file(name);
    std::vector<std::string> dropped;
    EXPECT_TRUE(writeFibersAsTractogram(path, fiveFiberSet(), chosen, dropped).ok());
    return path;
}

std::vector<Vec3> pointsOf(const FiberSet& set, int fiber) { return set.fibers[static_cast<size_t>(fiber)].points; }

bool samePoints(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (a[k].x != b[k].x || a[k].y != b[k].y || a[k].z != b[k].z) return false;
    return true;
}

TEST(ClassFiles, FileNamesGiveClassNames) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {{"/data/AF_L.trk", "AF_L"}, {"b.nii.gz", "b"}, {"dir.v2/CST R.tck", "CST R"}, {".hidden", ".hidden"}};
    for (const auto& c : cases) EXPECT_EQ(classNameOfFile(c.path), c.name) << c.path;
}

// Names the user gave go into the sidecar beside the colours and come back;
// default names are not written; a sidecar written before names existed
// still reads, and a name that is not text is refused with the entry.
TEST(ClassFiles, NamesRoundTripThroughTheSidecar) {
    const TempDir dir;
    const std::vector<int32_t> labels{0, 1, 2, 2, -1};
    const std::vector<std::string> names{"AF_L", "", "CST \"R\" / \xc3\xa4"};
    const std::string res = dir.file("named.res");
    ASSERT_TRUE(writeResultFile(res, labels, 3, names).ok());
    const std::string json = test::readText(classColoursPath(res));
    EXPECT_EQ(json.find("Class 1"), std::string::npos) << json;

    FiberSet set = fiveFiberSet();
    set.classNames = {"stale"};
    ASSERT_TRUE(readResultFile(res, set).ok());
    ASSERT_FALSE(readClassColours(res, set.labels, &set.classNames).has_value());
    EXPECT_EQ(className(set, 0), "AF_L");
    EXPECT_EQ(className(set, 1), "Class 1");
    EXPECT_EQ(className(set, 2), names[2]);

    std::string why;
    const std::string head = "{\"format\": \"vardel result classes\", \"version\": 1, \"result\": {\"fibers\": 5, "
                             "\"labels_fnv1a64\": \"" +
                             json.substr(json.find("labels_fnv1a64") + 18, 16) + "\"}, \"classes\": [";
    const auto old = parseClassColours(head + "{\"id\": 0, \"colour\": [1, 0, 0]}]}", labels, why);
    ASSERT_TRUE(old.has_value()) << why;
    EXPECT_EQ(old->at(0).name, "");
    EXPECT_FALSE(parseClassColours(head + "{\"id\": 0, \"colour\": [1, 0, 0], \"name\": 7}]}", labels, why));
    EXPECT_NE(why.find("class entry 0"), std::string::npos) << why;
}

// Several files become one set, each file a class named after it, in
// order; appending keeps the classes there are; a file that cannot be read
// changes nothing and is named.
TEST(ClassFiles, FilesOpenAsNamedClasses) {
    const TempDir dir;
    const std::string a = writeBundle(dir, "AF_L.trk", {0, 1});
    const std::string b = writeBundle(dir, "CST_R.tck", {2});
    const std::string c = writeBundle(dir, "UF.trx", {3, 4});
    std::vector<std::string> warnings;
    FiberSet set;
    ASSERT_TRUE(loadFiberFilesAsClasses(set, {a, b}, false, {}, std::nullopt, warnings).ok());
    EXPECT_EQ(set.labels, (std::vector<int32_t>{0, 0, 1}));
    EXPECT_EQ(set.classCount, 2);
    EXPECT_EQ(className(set, 0), "AF_L");
    EXPECT_EQ(className(set, 1), "CST_R");
    EXPECT_TRUE(samePoints(pointsOf(set, 2), pointsOf(fiveFiberSet(), 2)));
    const uint64_t list = set.fiberListStamp;

    set.classNames[0] = "renamed";
    ASSERT_TRUE(loadFiberFilesAsClasses(set, {c}, true, {}, std::nullopt, warnings).ok());
    EXPECT_EQ(set.labels, (std::vector<int32_t>{0, 0, 1, 2, 2}));
    EXPECT_EQ(className(set, 0), "renamed");
    EXPECT_EQ(className(set, 2), "UF");
    EXPECT_NE(set.fiberListStamp, list);
    EXPECT_TRUE(samePoints(pointsOf(set, 4), pointsOf(fiveFiberSet(), 4)));

    // A set without classes first becomes the class of its own file.
    FiberSet single;
    ASSERT_TRUE(loadTractogramFile(single, a, std::nullopt, warnings).ok());
    ASSERT_TRUE(loadFiberFilesAsClasses(single, {b}, true, a, std::nullopt, warnings).ok());
    EXPECT_EQ(single.labels, (std::vector<int32_t>{0, 0, 1}));
    EXPECT_EQ(className(single, 0), "AF_L");
    EXPECT_EQ(className(single, 1), "CST_R");

    const std::string missing = dir.file("missing.trk");
    const Outcome refused = loadFiberFilesAsClasses(set, {c, missing}, false, {}, std::nullopt, warnings);
    EXPECT_FALSE(refused.ok());
    EXPECT_NE(refused.message.find("missing.trk"), std::string::npos) << refused.message;
    EXPECT_EQ(set.fiberCount(), 5);
    EXPECT_EQ(className(set, 0), "renamed");
}

// One file per class, named after it, holding exactly its fibers; names
// that would collide or are no file names are made distinct and safe;
// fibers without a class are not written.
TEST(ClassFiles, ExportWritesOneFilePerClass) {
    const TempDir dir;
    FiberSet set = fiveFiberSet();
    set.labels = {1, 0, 1, -1, 2};
    set.classCount = 4;  // class 3 is empty
    set.classNames = {"AF_L", "af_l", "../up"};
    std::vector<ClassFile> written;
    std::vector<std::string> dropped;
    ASSERT_TRUE(exportClassFiles(set, dir.file(""), ".tck", written, dropped).ok());
    const struct {
        int32_t id;
        const char* file;
        std::vector<int> fibers;
    } expected[] = {{0, "AF_L.tck", {1}}, {1, "af_l (2).tck", {0, 2}}, {2, "_._up.tck", {4}}};
    ASSERT_EQ(written.size(), std::size(expected));
    for (size_t k = 0; k < written.size(); ++k) {
        SCOPED_TRACE(expected[k].file);
        EXPECT_EQ(written[k].classId, expected[k].id);
        EXPECT_EQ(std::filesystem::path(written[k].path).filename(), expected[k].file);
        Tractogram t;
        ASSERT_TRUE(readTractogramFile(dir.file(expected[k].file), t).ok());
        ASSERT_EQ(t.streamlineCount(), expected[k].fibers.size());
        EXPECT_EQ(t.pointsOf(t.streamlineCount() - 1), pointsOf(set, expected[k].fibers.back()).size());
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("")), {}), 3);

    // A folder that is not there fails and says so.
    const Outcome failed = exportClassFiles(set, dir.file("none"), ".trk", written, dropped);
    EXPECT_FALSE(failed.ok());
}

}  // namespace
}  // namespace vardel
