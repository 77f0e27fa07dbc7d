#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/atomic_file.h"
#include "common/outcome.h"

namespace vardel {

// Reads a binary file front to back and always knows how many bytes are
// left, so that a reader can hold every count a header states against the
// file's size before it allocates anything for it.
class BinaryReader {
public:
    BinaryReader() = default;
    ~BinaryReader();
    BinaryReader(const BinaryReader&) = delete;
    BinaryReader& operator=(const BinaryReader&) = delete;

    // Fails, naming the file as "<kind> <path>", when it cannot be opened or
    // is not a regular file (a folder, a FIFO, a device), without waiting.
    Outcome open(const std::string& path, const std::string& kind);

    uint64_t size() const { return size_; }
    uint64_t offset() const { return offset_; }
    uint64_t remaining() const { return size_ - offset_; }

    // False, reading nothing, when fewer than `n` bytes are left; false too
    // on a read error, which failure() then names.
    bool read(void* to, size_t n);
    bool seek(uint64_t offset);

    // "<kind> "<path>": <what>", for every message about the file.
    Outcome failure(const std::string& what) const;

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    std::string kind_;
    uint64_t size_ = 0;
    uint64_t offset_ = 0;
    int error_ = 0;
};

// Writes a binary file aside, through a large buffer, and puts it in place
// whole (AtomicFile): a failure at any step leaves the previous file as it
// was and is reported by finish().
class BinaryWriter {
public:
    Outcome open(const std::string& path) { return file_.open(path); }
    void write(const void* bytes, size_t n) { file_.write(bytes, n); }
    template <typename T>
    void value(T v) {
        write(&v, sizeof v);
    }
    // Puts the file in place. With a group, only finishes it aside and adds
    // it to the group, which puts its files in place together.
    Outcome finish(AtomicFileGroup* group = nullptr);

private:
    AtomicFile file_;
};

}  // namespace vardel
