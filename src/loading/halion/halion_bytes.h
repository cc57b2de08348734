#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reading Halion data: big-endian integers, and floats and doubles whose top
// byte is limited before the value is formed, so that no NaN, infinity or
// denormal reaches the conversion.
namespace tk::halion {

// A range of the file's bytes, usually one chunk. Reads that reach outside it
// give zeros, as the zero bytes after a program file's end would.
class ByteWindow {
public:
    ByteWindow(const std::uint8_t* data, std::int64_t begin, std::int64_t end) : data_(data), begin_(begin), end_(end)
    {
    }

    std::int64_t begin() const { return begin_; }
    std::int64_t end() const { return end_; }

    std::uint8_t u8(std::int64_t at) const { return at >= begin_ && at < end_ ? data_[at] : 0; }
    std::int8_t s8(std::int64_t at) const { return static_cast<std::int8_t>(u8(at)); }
    std::uint16_t u16(std::int64_t at) const;
    std::uint32_t u32(std::int64_t at) const;
    bool id_at(std::int64_t at, const char* id) const;
    float guarded_float(std::int64_t at) const;
    double guarded_double(std::int64_t at) const;
    // The text at `at` up to its zero byte, the window's end or `limit`
    // characters; `length` (when given) receives its length uncut.
    std::string text(std::int64_t at, std::size_t limit, std::int64_t* length = nullptr) const;

private:
    const std::uint8_t* data_;
    std::int64_t begin_, end_;
};

// The guard on a float's or double's top byte (sign and high exponent bits),
// and the magnitude below which a value counts as 0.
std::uint8_t guarded_top_byte(std::uint8_t top);
constexpr double kGuardedZero = 1e-7;
constexpr double kGuardedDoubleLimit = 1e17;

}  // namespace tk::halion
