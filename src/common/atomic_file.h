#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/outcome.h"

namespace vardel {

// A file written aside and put in place whole. The bytes go to a fresh
// temporary file in the target's own folder (so the final rename cannot
// cross file systems); commit() flushes it to disk, renames it over the
// target and flushes the folder. Until the rename the target is untouched,
// and a temporary that is never committed is removed (on any failure, by
// abandon() or by the destructor): a save that fails part way, on a full
// disk or past a file-size limit, leaves the previous file byte for byte
// and nothing beside it.
//
// Permissions: a new file gets 0666 less the umask, as a file opened with
// fopen would; a file that is replaced keeps its permission bits. A target
// that is a symbolic link is written through: the file it names is replaced
// and the link stays. A target that exists but is not a regular file (a
// folder, a device, a pipe) is refused, so a rename can never replace one.
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&& other) noexcept;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary. Fails, creating nothing, with "Cannot write
    // "<target>": <why>".
    Outcome open(const std::string& target);

    // Buffered; the first failure is kept and reported by finish().
    void write(const void* bytes, size_t n);
    void write(std::string_view text) { write(text.data(), text.size()); }

    // For a library that writes the temporary by its path and replaces it
    // whole (libzip): closes this side's descriptor; finish() then flushes
    // whatever file is at the temporary path.
    void handOver();

    // Writes out the buffer, flushes the temporary to disk and closes it;
    // the target is still untouched. On failure the temporary is removed.
    Outcome finish();
    // finish() if not done yet, then renames the temporary over the target.
    Outcome commit();
    // Removes the temporary; the target stays as it was.
    void abandon();

    bool isOpen() const { return !temporary_.empty(); }
    const std::string& target() const { return target_; }
    const std::string& temporaryPath() const { return temporary_; }

private:
    void writeOut(const char* bytes, size_t n);
    void flushBuffer();
    Outcome failure(const std::string& what, int error);

    std::string target_;     // the path asked for
    std::string placed_;     // where the file goes: the target, or the file its link names
    std::string temporary_;  // empty when no temporary exists
    std::string buffer_;
    int fd_ = -1;
    std::optional<unsigned> handedMode_;  // permissions at handOver()
    int error_ = 0;
    bool finished_ = false;
};

// Files finished aside that are put in place together, in the order they
// were added (companions first, the file that names them last). Every
// target is checked before the first rename, so the renames only fail on a
// fault of the disk itself; the files not yet renamed are then removed.
class AtomicFileGroup {
public:
    // `file` must be finished.
    void add(AtomicFile&& file) { files_.push_back(std::move(file)); }
    Outcome commit();
    void abandon() { files_.clear(); }

private:
    std::vector<AtomicFile> files_;
};

// Writes `bytes` as the whole new content of `target`, put in place as above.
Outcome writeFileAtomically(const std::string& target, std::string_view bytes);

// A write past the file-size limit (RLIMIT_FSIZE) raises SIGXFSZ, which by
// default ends the process: in the window that loses the session's work,
// and the temporary file stays behind. Ignored, the write fails with EFBIG
// instead, and the save reports it and cleans up. Both programs call this
// first thing.
void reportFileSizeLimitAsError();

}  // namespace vardel
