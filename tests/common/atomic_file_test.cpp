/*
 * Tests AtomicFile, which writes to a temporary file beside the target and replaces the target
 * only when commit renames it into place. It also tests AtomicFileGroup, which commits several
 * finished files together. The target keeps its old bytes and permissions until commit succeeds.
 * In each tested failure, abandon or destruction without commit, the temporary is removed. open
 * refuses folders, pipes and paths in missing folders, while a symbolic link is kept and written
 * through to its file.
 */
#include "common/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "io/io_test_support.h"
#include "support/file_size_limit.h"

namespace vardel {
namespace {

namespace fs = std::filesystem;
using test::namesIn;
using test::readText;
using test::TempDir;

const std::string kOld = "the previous, good content\n";

// The folder TempDir puts its files in, taken as the parent of a name inside it.
std::string folderOf(const TempDir& dir) { return fs::path(dir.file("x")).parent_path().string(); }

// Keeps only the permission bits; a failed stat leaves info zeroed and gives 0.
unsigned permissionsOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(AtomicFile, CommitReplacesTheTargetWholeAndKeepsItsPermissions) {
    TempDir dir;
    const std::string target = dir.write("a.txt", kOld);
    ::chmod(target.c_str(), 0640);
    AtomicFile file;
    ASSERT_TRUE(file.open(target).ok());
    // The temporary sits in the target's own folder, so commit can rename it over the target.
    const std::string temporary = file.temporaryPath();
    EXPECT_EQ(fs::path(temporary).parent_path(), fs::path(target).parent_path());
    file.write("new ");
    // 3u << 20 is 3,145,728 bytes.
    file.write(std::string(3u << 20, 'x'));  // more than the buffer holds
    EXPECT_EQ(readText(target), kOld) << "the target changes only at commit";
    const Outcome committed = file.commit();
    ASSERT_TRUE(committed.ok()) << committed.message;
    EXPECT_EQ(readText(target), "new " + std::string(3u << 20, 'x'));
    EXPECT_EQ(permissionsOf(target), 0640u);
    // After commit the temporary is gone, and the folder holds only the target.
    EXPECT_EQ(namesIn(folderOf(dir)), std::set<std::string>{"a.txt"});

    // A new file gets what the umask leaves of 0666, as with fopen.
    const mode_t mask = ::umask(022);
    // With umask 022, 0666 & ~022 gives 0644; the old mask is restored right after so later tests
    // see it unchanged.
    ASSERT_TRUE(writeFileAtomically(dir.file("b.txt"), "b").ok());
    ::umask(mask);
    EXPECT_EQ(permissionsOf(dir.file("b.txt")), 0644u);
}

// Abandoned, explicitly or by the destructor, or failed at the write or at
// the rename: the target keeps its bytes and no temporary stays behind.
TEST(AtomicFile, EveryFailureLeavesTheTargetAndNoTemporary) {
    struct Case {
        const char* name;
        // A plain function pointer: every case's lambda captures nothing, so it converts to one.
        void (*run)(AtomicFile& file, const std::string& target, Outcome& result);
        const char* message;  // part of the failure's message; null when none is reported
    };
    const Case cases[] = {
        {"abandoned", [](AtomicFile& f, const std::string&, Outcome&) { f.abandon(); }, nullptr},
        {"never committed", [](AtomicFile&, const std::string&, Outcome&) {}, nullptr},
        {"write past the file-size limit",
         [](AtomicFile& f, const std::string&, Outcome& result) {
             // The limit lasts for this scope only; the 10000-byte write exceeds 4096, and commit
             // reports the short write.
             const test::FileSizeLimit limit(4096);
             f.write(std::string(10000, 'x'));
             result = f.commit();
         },
         "Could not write all of"},
        {"target turned into a folder before the rename",
         [](AtomicFile& f, const std::string& target, Outcome& result) {
             // A folder with an entry inside now stands where the file was, so renaming the
             // temporary over it fails.
             fs::remove(target);
             fs::create_directory(target);
             fs::create_directory(target + "/inside");
             result = f.commit();
         },
         "Cannot replace"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string target = dir.write("a.txt", kOld);
        Outcome result;
        {
            // The file lives in an inner scope so its destructor runs, and removes any temporary,
            // before the folder is checked.
            AtomicFile file;
            ASSERT_TRUE(file.open(target).ok());
            file.write("new content");
            c.run(file, target, result);
        }
        if (c.message) {
            ASSERT_FALSE(result.ok());
            EXPECT_NE(result.message.find(c.message), std::string::npos) << result.message;
            EXPECT_NE(result.message.find("\"" + target + "\""), std::string::npos) << result.message;
        }
        // When the target was turned into a folder there is no old text to compare.
        if (fs::is_regular_file(target)) {
            EXPECT_EQ(readText(target), kOld);
        }
        std::set<std::string> expected{"a.txt"};
        EXPECT_EQ(namesIn(folderOf(dir)), expected);
    }
}

TEST(AtomicFile, RefusesTargetsThatAreNotFilesAndWritesThroughLinks) {
    TempDir dir;
    fs::create_directory(dir.file("folder"));
    // A named pipe exists but is not a regular file.
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* why;
    } refused[] = {{dir.file("folder"), "it is a folder"},
                   {dir.file("pipe"), "it is not a regular file"},
                   {dir.file("no/such/folder/x"), "No such file or directory"}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.path);
        AtomicFile file;
        const Outcome o = file.open(r.path);
        ASSERT_FALSE(o.ok());
        EXPECT_EQ(o.message, "Cannot write \"" + r.path + "\": " + r.why);
    }
    // Refused opens leave nothing new in the folder.
    EXPECT_EQ(namesIn(folderOf(dir)), (std::set<std::string>{"folder", "pipe"}));

    const std::string real = dir.write("real.txt", kOld);
    fs::create_symlink(real, dir.file("link.txt"));
    // Writing through the link replaces the file it points to and leaves the link itself in place.
    ASSERT_TRUE(writeFileAtomically(dir.file("link.txt"), "through").ok());
    EXPECT_TRUE(fs::is_symlink(dir.file("link.txt")));
    EXPECT_EQ(readText(real), "through");
}

// A group puts its files in place only when every target can take one:
// here the last is a folder, and none of the others is replaced.
TEST(AtomicFileGroup, OneUnusableTargetReplacesNone) {
    TempDir dir;
    const std::string first = dir.write("one.txt", kOld);
    fs::create_directory(dir.file("two.txt"));
    fs::create_directory(dir.file("two.txt/inside"));
    AtomicFileGroup group;
    // two.txt is moved away while its file is opened, so open succeeds, then put back so only the
    // group's commit meets the folder.
    for (const std::string& target : {first, dir.file("two.txt")}) {
        AtomicFile file;
        // The folder is refused at open already; make it one after.
        if (target == first) {
            ASSERT_TRUE(file.open(target).ok());
        } else {
            fs::rename(target, target + ".away");
            ASSERT_TRUE(file.open(target).ok());
            fs::rename(target + ".away", target);
        }
        file.write("new");
        // Each file is finished before the group takes it over by move.
        ASSERT_TRUE(file.finish().ok());
        group.add(std::move(file));
    }
    const Outcome o = group.commit();
    ASSERT_FALSE(o.ok());
    // The message names the folder target, and one.txt still holds its old text.
    EXPECT_EQ(o.message, "Cannot replace \"" + dir.file("two.txt") + "\": it is a folder");
    EXPECT_EQ(readText(first), kOld);
    EXPECT_EQ(namesIn(folderOf(dir)), (std::set<std::string>{"one.txt", "two.txt"}));
}

}  // namespace
}  // namespace vardel
