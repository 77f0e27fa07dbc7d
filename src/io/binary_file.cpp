#include "io/binary_file.h"

#include <cerrno>
#include <cstring>

#include "common/regular_file.h"
#include "io/text_reader.h"

namespace vardel {
namespace {

constexpr size_t kBufferSize = size_t{1} << 20;

}  // namespace

BinaryReader::~BinaryReader() {
    if (file_) std::fclose(file_);
}

Outcome BinaryReader::open(const std::string& path, const std::string& kind) {
    path_ = path;
    kind_ = kind;
    // Only a regular file is opened: a FIFO would wait for a writer before
    // anything could look at it, and a device has no size to check against.
    std::string why;
    file_ = openRegularFile(path, size_, why);
    if (!file_) return Outcome::failed("Cannot open " + kind + " " + quotedPath(path) + ": " + why);
    std::setvbuf(file_, nullptr, _IOFBF, kBufferSize);
    return Outcome::done();
}

bool BinaryReader::read(void* to, size_t n) {
    if (n > remaining()) return false;
    if (n == 0) return true;
    const size_t got = std::fread(to, 1, n, file_);
    offset_ += got;
    if (got != n) {
        // The file shrank while it was read, or the disk failed.
        error_ = std::ferror(file_) ? errno : EIO;
        size_ = offset_;
        return false;
    }
    return true;
}

bool BinaryReader::seek(uint64_t offset) {
    if (offset > size_) return false;
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) {
        error_ = errno;
        return false;
    }
    offset_ = offset;
    return true;
}

Outcome BinaryReader::failure(const std::string& what) const {
    std::string message = kind_ + " " + quotedPath(path_) + ": " + what;
    if (error_ != 0) message += " (" + std::string(std::strerror(error_)) + ")";
    return Outcome::failed(message);
}

Outcome BinaryWriter::finish(AtomicFileGroup* group) {
    if (!group) return file_.commit();
    Outcome finished = file_.finish();
    if (finished.ok()) group->add(std::move(file_));
    return finished;
}

}  // namespace vardel
