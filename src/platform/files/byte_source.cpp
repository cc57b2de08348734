/*
 * Reads files for the program without blocking on special files. Every open uses O_NONBLOCK and
 * retries on EINTR, and it raises the descriptor limit once when it runs out. After opening, fstat
 * rejects anything that is not a regular file. FileSource owns one descriptor and reads by offset
 * with pread, so it keeps no file position. MemorySource answers read_at from a buffer.
 */
#include "platform/files/byte_source.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace tk::platform {

namespace {

const char* kind_of(mode_t mode)
{
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "something else";
}

// Libraries of many streamed files can pass the usual soft limit of 1024
// descriptors: the first time it is reached it is raised to the hard limit.
bool raise_descriptor_limit()
{
    // The exchange lets only the first caller try to raise the limit. Every later caller gets
    // false, which stops open_nonblocking from retrying EMFILE forever.
    static std::atomic<bool> raised{false};
    if (raised.exchange(true)) return false;
    rlimit limit{};
    // When the soft limit already equals the hard limit, there is nothing to raise.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return false;
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

int open_nonblocking(const char* path)
{
    for (;;) {
        // Without O_NONBLOCK, opening a FIFO waits for a writer, forever.
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd >= 0) return fd;
        // errno is saved because raise_descriptor_limit() may change it before the caller reads
        // it.
        const int error = errno;
        if (error == EINTR || (error == EMFILE && raise_descriptor_limit())) continue;
        errno = error;
        return -1;
    }
}

}  // namespace

int open_regular_file(const std::filesystem::path& path, std::string* problem)
{
    const int fd = open_nonblocking(path.c_str());
    if (fd < 0) {
        if (problem) *problem = std::error_code(errno, std::generic_category()).message();
        return -1;
    }
    struct stat info {};
    // The type check uses fstat on the opened descriptor, so it checks the file that was actually
    // opened. When fstat fails, the zeroed mode reads as "something else".
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (problem) *problem = std::string(kind_of(info.st_mode)) + ", not a regular file";
        ::close(fd);
        return -1;
    }
    return fd;
}

std::unique_ptr<FileSource> FileSource::open(const std::filesystem::path& path, std::string* problem)
{
    const int fd = open_regular_file(path, problem);
    return fd < 0 ? nullptr : std::unique_ptr<FileSource>(new FileSource(fd));
}

FileSource::~FileSource() { ::close(fd_); }

std::int64_t FileSource::size() const
{
    struct stat info {};
    // A size that cannot be read is reported as 0.
    return ::fstat(fd_, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
}

std::size_t FileSource::read_at(std::int64_t offset, void* destination, std::size_t count) const
{
    if (offset < 0) return 0;
    auto* out = static_cast<std::uint8_t*>(destination);
    std::size_t done = 0;
    // pread may return fewer bytes than asked. The loop continues until `count` bytes are read,
    // end of file returns 0, or an error occurs, so a short result means one of those two.
    while (done < count) {
        ssize_t got =
            ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::string read_file_start(const std::filesystem::path& path, std::size_t limit)
{
    auto file = FileSource::open(path);
    if (!file) return {};
    // The string is cut down to the bytes actually read; a file that cannot be opened gives an
    // empty string.
    std::string text(limit, '\0');
    text.resize(file->read_at(0, text.data(), limit));
    return text;
}

std::size_t MemorySource::read_at(std::int64_t offset, void* destination, std::size_t count) const
{
    // For example, with size 10, offset 8 and count 5, two bytes are copied; an offset of 10 or
    // more copies nothing.
    if (offset < 0 || static_cast<std::uint64_t>(offset) >= size_) return 0;
    std::size_t n = std::min(count, size_ - static_cast<std::size_t>(offset));
    std::memcpy(destination, data_ + offset, n);
    return n;
}

}  // namespace tk::platform
