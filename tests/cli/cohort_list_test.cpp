// The parts of vardel-cli cohort that need no MPI and no fibers: the
// subject list, the dealing order and the messages between processes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cohort_run.h"
#include "cli/cohort_subjects.h"
#include "io/io_test_support.h"

namespace vardel::cli {
namespace {

using test::TempDir;

// An id names files in OUTDIR: nothing that leaves it or hides there.
TEST(CohortSubjects, IdsThatCouldLeaveTheOutputFolderAreRefused) {
    const struct {
        std::string id;
        bool ok;
    } kCases[] = {
        {"sub-01", true}, {"a.b_c+1", true}, {"x..y", true},
        {"", false}, {"..", false}, {"../x", false}, {"a/b", false}, {"a\\b", false},
        {".hidden", false}, {"a b", false}, {std::string(129, 'a'), false}, {std::string(128, 'a'), true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(!checkSubjectId(c.id).has_value(), c.ok);
    }
}

TEST(CohortSubjects, ListResolvesPathsAgainstItsFolderAndKeepsBadLines) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("study"));
    const std::string list = dir.write("study/list.tsv",
                                       "id\tfibers\tfa\tmd\r\n"
                                       "# comment\n"
                                       "\n"
                                       "s1\tscans/s1.trk\tfa1.nii.gz\tmd1.nii\n"
                                       "s2\t/abs/s2.tck\t\tmd2.nii\n"
                                       "s1\tagain.trk\n"
                                       "../up\tx.trk\n"
                                       "s3\n"
                                       "s4\t../s4.trk\n");
    std::vector<CohortEntry> entries;
    ASSERT_TRUE(readCohortList(list, "", entries).ok());
    const std::string folder = std::filesystem::absolute(dir.file("study")).string();
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0].line, 4);
    EXPECT_EQ(entries[0].fibers, folder + "/scans/s1.trk");
    EXPECT_EQ(entries[0].image, folder + "/fa1.nii.gz");
    EXPECT_FALSE(entries[0].error);
    EXPECT_EQ(entries[1].fibers, "/abs/s2.tck");
    EXPECT_EQ(entries[1].image, "");
    EXPECT_EQ(entries[5].fibers, std::filesystem::path(folder).parent_path().string() + "/s4.trk");
    for (const size_t bad : {2u, 3u, 4u}) {
        SCOPED_TRACE(bad);
        ASSERT_TRUE(entries[bad].error);
        EXPECT_EQ(entries[bad].error->rfind("line " + std::to_string(entries[bad].line) + ": ", 0), 0u);
    }
    EXPECT_NE(entries[2].error->find("appears before"), std::string::npos);

    // Another column by name or number; a line without it then fails.
    for (const std::string column : {"md", "4"}) {
        SCOPED_TRACE(column);
        ASSERT_TRUE(readCohortList(list, column, entries).ok());
        EXPECT_EQ(entries[0].image, folder + "/md1.nii");
        EXPECT_EQ(entries[1].image, folder + "/md2.nii");
        EXPECT_TRUE(entries[5].error);
    }
    for (const std::string column : {"t1", "1", "fibers", "0"}) {
        SCOPED_TRACE(column);
        EXPECT_FALSE(readCohortList(list, column, entries).ok());
    }
    EXPECT_FALSE(readCohortList(dir.file("none.tsv"), "", entries).ok());
}

TEST(CohortSubjects, LargestFilesAreDealtFirstEqualOnesInListOrder) {
    TempDir dir;
    std::vector<CohortEntry> entries(5);
    const size_t sizes[] = {10, 300, 10, 0, 300};
    for (size_t k = 0; k < entries.size(); ++k) {
        const std::string number = std::to_string(k);
        entries[k].fibers = dir.write(std::string("f").append(number), std::string(sizes[k], 'x'));
        entries[k].id = std::string("s").append(number);
    }
    entries[3].fibers = dir.file("missing");  // unreadable: as if empty
    entries[2].error = "line 3: bad";          // never dealt
    EXPECT_EQ(dealingOrder(entries), (std::vector<size_t>{1, 4, 0, 3}));
}

TEST(CohortSubjects, OutcomesSurviveTheTripBetweenProcesses) {
    const SubjectOutcome kCases[] = {
        {true, "s1,0,\"a, b\",3,1,2,\ns1,-1,Unlabelled,0,,,\n", "3 fibers\n(two lines)"},
        {false, "", ""},
        {false, "s9,,,,,,,\"why\"\n", "Cannot open \"x\""},
    };
    for (const SubjectOutcome& c : kCases) {
        SubjectOutcome back;
        ASSERT_TRUE(decodeSubjectOutcome(encodeSubjectOutcome(c), back));
        EXPECT_EQ(back.ok, c.ok);
        EXPECT_EQ(back.rows, c.rows);
        EXPECT_EQ(back.message, c.message);
    }
    SubjectOutcome back;
    for (const std::string bad : {"", "1", "2\n", "1x\nab", "199\nshort"})
        EXPECT_FALSE(decodeSubjectOutcome(bad, back)) << bad;
}

}  // namespace
}  // namespace vardel::cli
