#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tk::platform {

// Positional reads from a file or from memory. Parsers read only through
// this, so a fuzzer drives exactly the code a user's file does.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::int64_t size() const = 0;
    // Reads up to `count` bytes at `offset`; returns how many were read (fewer
    // at the end of the data or on an error, 0 for an offset outside it).
    // [any thread] Safe to call from several threads at once.
    virtual std::size_t read_at(std::int64_t offset, void* destination, std::size_t count) const = 0;

    // True only when all `count` bytes were there.
    bool read_exact(std::int64_t offset, void* destination, std::size_t count) const
    {
        return read_at(offset, destination, count) == count;
    }
};

// [any thread] Opens an existing regular file for reading, shared, without
// ever blocking on what is not one (a FIFO or a device is refused once it is
// open, before anything is read). Returns the descriptor, or -1 with the
// reason in `problem` when given: "a FIFO, not a regular file" and the like,
// or the system's text ("No such file or directory").
int open_regular_file(const std::filesystem::path& path, std::string* problem = nullptr);

// An open file, shared for reading; closed with the object.
class FileSource final : public ByteSource {
public:
    // nullptr when the file cannot be opened (open_regular_file).
    static std::unique_ptr<FileSource> open(const std::filesystem::path& path, std::string* problem = nullptr);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::int64_t size() const override;
    std::size_t read_at(std::int64_t offset, void* destination, std::size_t count) const override;

private:
    explicit FileSource(int fd) : fd_(fd) {}
    int fd_;
};

// [any thread] Up to `limit` bytes from the start of a regular file (a text
// file the program reads whole); empty when it cannot be opened.
std::string read_file_start(const std::filesystem::path& path, std::size_t limit);

// Bytes held in memory (fuzzers, tests, embedded data). Does not own them.
class MemorySource final : public ByteSource {
public:
    MemorySource(const void* data, std::size_t size) : data_(static_cast<const std::uint8_t*>(data)), size_(size) {}
    explicit MemorySource(const std::vector<std::uint8_t>& bytes) : MemorySource(bytes.data(), bytes.size()) {}

    std::int64_t size() const override { return static_cast<std::int64_t>(size_); }
    std::size_t read_at(std::int64_t offset, void* destination, std::size_t count) const override;

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

}  // namespace tk::platform
