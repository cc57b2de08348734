#include "platform/files/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tk::platform {

std::unique_ptr<FileSource> FileSource::open(const std::filesystem::path& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<FileSource>(new FileSource(fd));
}

FileSource::~FileSource() { ::close(fd_); }

std::int64_t FileSource::size() const
{
    struct stat info {};
    return ::fstat(fd_, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
}

std::size_t FileSource::read_at(std::int64_t offset, void* destination, std::size_t count) const
{
    if (offset < 0) return 0;
    auto* out = static_cast<std::uint8_t*>(destination);
    std::size_t done = 0;
    while (done < count) {
        ssize_t got = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::size_t MemorySource::read_at(std::int64_t offset, void* destination, std::size_t count) const
{
    if (offset < 0 || static_cast<std::uint64_t>(offset) >= size_) return 0;
    std::size_t n = std::min(count, size_ - static_cast<std::size_t>(offset));
    std::memcpy(destination, data_ + offset, n);
    return n;
}

}  // namespace tk::platform
