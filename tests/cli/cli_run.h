#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "io/io_test_support.h"

namespace vardel::test {

struct CliRun {
    int exitCode;
    std::string out, err;
};

inline std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the built vardel-cli with the arguments (each quoted for the shell)
// and collects its exit code and both output streams. With a file-size
// limit (in 512-byte blocks) the program runs under it, as set by the
// shell's ulimit -f; vardel-cli itself decides what happens at the limit.
// A launcher (shell words ending in a blank, "mpirun -np 3 ") goes first.
inline CliRun runCli(const TempDir& dir, const std::vector<std::string>& args, int fileSizeBlocks = 0,
                     const std::string& launcher = "") {
    std::string command = launcher + quoted(VARDEL_CLI);
    for (const std::string& a : args) command.append(" ").append(quoted(a));
    if (fileSizeBlocks > 0) command = "(ulimit -f " + std::to_string(fileSizeBlocks) + " && exec " + command + ")";
    command.append(" >").append(quoted(dir.file("stdout.txt")));
    command.append(" 2>").append(quoted(dir.file("stderr.txt")));
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(dir.file("stdout.txt")),
            readText(dir.file("stderr.txt"))};
}

}  // namespace vardel::test
