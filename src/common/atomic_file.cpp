#include "common/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>

namespace vardel {
namespace {

// Writes are gathered up to this size; the buffer grows as it is filled, as
// most files written are small.
constexpr size_t kBufferSize = size_t{1} << 20;
// A temporary name is ".<name>.<6 random characters>.tmp"; the name part is
// cut so that the whole stays within the usual 255-byte limit.
constexpr size_t kNamePartLimit = 200;
constexpr int kNameAttempts = 100;

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* notAFile(mode_t mode) {
    return S_ISDIR(mode) ? "it is a folder" : "it is not a regular file";
}

std::string randomSuffix() {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 generator(
        std::random_device{}() ^ static_cast<uint64_t>(::getpid()) ^
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::string s(6, ' ');
    for (char& c : s) c = kChars[generator() % (sizeof kChars - 1)];
    return s;
}

// Where the file really goes: a symbolic link is followed to the file it
// names, so the link survives the save.
std::string placedPath(const std::string& target) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
    char* resolved = ::realpath(target.c_str(), nullptr);
    if (!resolved) return target;  // a dangling link: replaced by the file
    std::string path = resolved;
    std::free(resolved);
    return path;
}

// Makes a rename in `folder` durable. A file system that cannot sync a
// folder has nothing more to do, so failures are not reported.
void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Refuses a target that exists as something a rename must never replace.
const char* targetProblem(const std::string& placed) {
    struct stat info {};
    if (::stat(placed.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return notAFile(info.st_mode);
    return nullptr;
}

}  // namespace

AtomicFile::~AtomicFile() { abandon(); }

AtomicFile::AtomicFile(AtomicFile&& other) noexcept { *this = std::move(other); }

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
    if (this == &other) return *this;
    abandon();
    target_ = std::move(other.target_);
    placed_ = std::move(other.placed_);
    temporary_ = std::move(other.temporary_);
    buffer_ = std::move(other.buffer_);
    fd_ = other.fd_;
    handedMode_ = other.handedMode_;
    error_ = other.error_;
    finished_ = other.finished_;
    other.temporary_.clear();
    other.fd_ = -1;
    return *this;
}

Outcome AtomicFile::open(const std::string& target) {
    abandon();
    target_ = target;
    error_ = 0;
    finished_ = false;
    handedMode_.reset();
    if (target.empty()) return Outcome::failed("Cannot write a file without a name");
    placed_ = placedPath(target);

    struct stat info {};
    bool replacing = false;
    if (::stat(placed_.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode))
            return Outcome::failed("Cannot write " + quoted(target) + ": " + notAFile(info.st_mode));
        replacing = true;
    }

    const std::string folder = folderOf(placed_);
    const std::string name = nameOf(placed_).substr(0, kNamePartLimit);
    const std::string prefix = (folder == "/" ? std::string("/") : folder + "/") + "." + name + ".";
    int error = EEXIST;
    for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
        const std::string candidate = prefix + randomSuffix() + ".tmp";
        // 0666 lets the umask decide a new file's permissions, as fopen does.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            fd_ = fd;
            temporary_ = candidate;
            error = 0;
        } else {
            error = errno;
        }
    }
    if (error != 0) return Outcome::failed("Cannot write " + quoted(target) + ": " + std::strerror(error));
    if (replacing) ::fchmod(fd_, info.st_mode & 0777);
    return Outcome::done();
}

void AtomicFile::writeOut(const char* bytes, size_t n) {
    size_t done = 0;
    while (error_ == 0 && done < n) {
        const ssize_t written = ::write(fd_, bytes + done, n - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) error_ = written < 0 ? errno : EIO;
        else done += static_cast<size_t>(written);
    }
}

void AtomicFile::flushBuffer() {
    writeOut(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void AtomicFile::write(const void* bytes, size_t n) {
    if (error_ != 0 || fd_ < 0) return;
    if (buffer_.size() + n > kBufferSize) flushBuffer();
    if (n >= kBufferSize)
        writeOut(static_cast<const char*>(bytes), n);
    else
        buffer_.append(static_cast<const char*>(bytes), n);
}

void AtomicFile::handOver() {
    if (fd_ < 0) return;
    struct stat info {};
    if (::fstat(fd_, &info) == 0) handedMode_ = info.st_mode & 0777;
    ::close(fd_);
    fd_ = -1;
}

Outcome AtomicFile::failure(const std::string& what, int error) {
    abandon();
    return Outcome::failed(what + " " + quoted(target_) + ": " + std::strerror(error != 0 ? error : EIO));
}

Outcome AtomicFile::finish() {
    if (finished_) return Outcome::done();
    if (temporary_.empty()) return Outcome::failed("Cannot write " + quoted(target_));
    if (fd_ >= 0) {
        flushBuffer();
        std::string().swap(buffer_);  // a group may hold many finished files
    } else {
        fd_ = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd_ < 0) return failure("Could not write all of", errno);
        // The other writer may have given its file permissions of its own.
        if (handedMode_) ::fchmod(fd_, *handedMode_);
    }
    if (error_ != 0) return failure("Could not write all of", error_);
    // A file system without fsync (EINVAL) keeps nothing in a cache to flush.
    if (::fsync(fd_) != 0 && errno != EINVAL) return failure("Could not write all of", errno);
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0 && errno != EINTR) return failure("Could not write all of", errno);
    finished_ = true;
    return Outcome::done();
}

Outcome AtomicFile::commit() {
    if (Outcome o = finish(); !o.ok()) return o;
    // A folder is left to rename() to refuse (EISDIR); a device or a pipe
    // that appeared since open() would be replaced by it.
    struct stat info {};
    if (::stat(placed_.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        abandon();
        return Outcome::failed("Cannot replace " + quoted(target_) + ": " + notAFile(info.st_mode));
    }
    if (::rename(temporary_.c_str(), placed_.c_str()) != 0) return failure("Cannot replace", errno);
    temporary_.clear();
    syncFolder(folderOf(placed_));
    return Outcome::done();
}

void AtomicFile::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    buffer_.clear();
    finished_ = false;
}

Outcome AtomicFileGroup::commit() {
    for (AtomicFile& f : files_) {
        if (!f.isOpen()) {
            abandon();
            return Outcome::failed("Cannot write " + quoted(f.target()));
        }
        if (const char* problem = targetProblem(placedPath(f.target()))) {
            const std::string message = "Cannot replace " + quoted(f.target()) + ": " + problem;
            abandon();
            return Outcome::failed(message);
        }
    }
    Outcome result = Outcome::done();
    for (AtomicFile& f : files_) {
        if (!result.ok()) break;
        result = f.commit();
    }
    files_.clear();  // whatever was not renamed is removed
    return result;
}

Outcome writeFileAtomically(const std::string& target, std::string_view bytes) {
    AtomicFile file;
    if (Outcome o = file.open(target); !o.ok()) return o;
    file.write(bytes);
    return file.commit();
}

void reportFileSizeLimitAsError() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace vardel
