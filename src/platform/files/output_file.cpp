#include "platform/files/output_file.h"

#include <cerrno>
#include <cstring>

namespace tk::platform {

OutputFile::~OutputFile()
{
    if (file_) std::fclose(file_);
}

bool OutputFile::failed(const char* what, std::string& problem) const
{
    const int error = errno;
    problem = std::string("cannot ") + what + " " + path_ + ": " + (error ? std::strerror(error) : "write failed");
    return false;
}

bool OutputFile::create(const std::string& path, std::string& problem)
{
    path_ = path;
    position_ = 0;
    errno = 0;
    file_ = std::fopen(path.c_str(), "wb");
    return file_ ? true : failed("create", problem);
}

bool OutputFile::write(const void* bytes, std::size_t count, std::string& problem)
{
    errno = 0;
    if (count && std::fwrite(bytes, 1, count, file_) != count) return failed("write", problem);
    position_ += static_cast<std::int64_t>(count);
    return true;
}

bool OutputFile::write_at(std::int64_t offset, const void* bytes, std::size_t count, std::string& problem)
{
    errno = 0;
    const std::int64_t back = position_;
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return failed("write", problem);
    if (std::fwrite(bytes, 1, count, file_) != count) return failed("write", problem);
    if (std::fseek(file_, static_cast<long>(back), SEEK_SET) != 0) return failed("write", problem);
    return true;
}

bool OutputFile::close(std::string& problem)
{
    errno = 0;
    std::FILE* file = file_;
    file_ = nullptr;
    return std::fclose(file) == 0 ? true : failed("write", problem);
}

}  // namespace tk::platform
