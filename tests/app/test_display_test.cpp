#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The inodes of the sockets on which the local X server of display `number`
// listens (the path and the abstract name alike).
std::set<std::string> listeningSockets(const std::string& number) {
    std::ifstream table("/proc/net/unix");
    std::set<std::string> inodes;
    std::string line;
    std::getline(table, line);  // the header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, refs, protocol, flags, type, state, inode, path;
        if (!(fields >> slot >> refs >> protocol >> flags >> type >> state >> inode >> path)) continue;
        const bool listening = flags == "00010000";
        if (listening && (path == "/tmp/.X11-unix/X" + number || path == "@/tmp/.X11-unix/X" + number))
            inodes.insert(inode);
    }
    return inodes;
}

// The process that holds one of `inodes` open.
std::optional<std::string> ownerOf(const std::set<std::string>& inodes) {
    std::error_code error;
    for (const fs::directory_entry& process : fs::directory_iterator("/proc", error)) {
        const std::string pid = process.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        for (const fs::directory_entry& fd : fs::directory_iterator(process.path() / "fd", error)) {
            const std::string target = fs::read_symlink(fd.path(), error).string();
            if (target.rfind("socket:[", 0) == 0 && inodes.count(target.substr(8, target.size() - 9)) > 0)
                return pid;
        }
    }
    return std::nullopt;
}

std::vector<std::string> commandLineOf(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::string arg;
    std::istringstream parts(all);
    while (std::getline(parts, arg, '\0')) args.push_back(arg);
    return args;
}

// A virtual X server resets whenever its last client disconnects, unless
// started with -noreset; a client connecting during the reset is refused
// ("could not connect to display"). The GL and widget tests connect and
// disconnect in parallel, so without -noreset some of them fail at random.
TEST(TestDisplay, TheVirtualServerDoesNotResetWhenItsLastClientLeaves) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] != ':') GTEST_SKIP() << "no local display";
    const std::string name(display + 1);
    const std::string number = name.substr(0, name.find('.'));
    const std::optional<std::string> pid = ownerOf(listeningSockets(number));
    if (!pid) GTEST_SKIP() << "the server of " << display << " is not found";
    const std::vector<std::string> args = commandLineOf(*pid);
    if (args.empty()) GTEST_SKIP() << "the server's arguments cannot be read";
    const std::string& program = args.front();
    if (program.substr(program.rfind('/') + 1) != "Xvfb") GTEST_SKIP() << "not a virtual server: " << program;
    bool noReset = false;
    for (const std::string& a : args) noReset = noReset || a == "-noreset";
    EXPECT_TRUE(noReset) << "start Xvfb with -noreset, as tools/run_tests.sh does (with xvfb-run: -s \"-noreset\")";
}

}  // namespace
