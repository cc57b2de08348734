#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tk::platform {

// A file being written, whose failures are told as one line naming the path
// and the system's reason ("cannot write X: No space left on device").
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates or truncates `path`; false with `problem` set when it cannot be.
    bool create(const std::string& path, std::string& problem);
    bool write(const void* bytes, std::size_t count, std::string& problem);
    bool write_at(std::int64_t offset, const void* bytes, std::size_t count, std::string& problem);
    // Flushes and closes; a failure there (a full disk) is a failure too.
    bool close(std::string& problem);

    std::int64_t position() const { return position_; }
    const std::string& path() const { return path_; }

private:
    bool failed(const char* what, std::string& problem) const;

    std::FILE* file_ = nullptr;
    std::string path_;
    std::int64_t position_ = 0;
};

}  // namespace tk::platform
