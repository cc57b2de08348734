#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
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

// An open file, shared for reading; closed with the object.
class FileSource final : public ByteSource {
public:
    // nullptr when the file cannot be opened.
    static std::unique_ptr<FileSource> open(const std::filesystem::path& path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::int64_t size() const override;
    std::size_t read_at(std::int64_t offset, void* destination, std::size_t count) const override;

private:
    explicit FileSource(int fd) : fd_(fd) {}
    int fd_;
};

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
