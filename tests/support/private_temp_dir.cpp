// Every test process gets a scratch folder of its own: ctest runs test
// cases side by side, and worktrees of the same project run their suites at
// the same time, so fixed names under /tmp would let one test read another's
// half-written file. GoogleTest's TempDir() and std::filesystem's
// temp_directory_path() both follow the variables set here.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct PrivateTempDir {
    std::string path;

    PrivateTempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vardel-test-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            return;  // the shared folder then, as before
        }
        path = pattern;
        setenv("TEST_TMPDIR", (path + "/").c_str(), 1);
        setenv("TMPDIR", path.c_str(), 1);
    }
    ~PrivateTempDir() {
        if (path.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const PrivateTempDir gPrivateTempDir;

}  // namespace
