#pragma once

#include <cstddef>
#include <cstdint>

// Sample files as the streamer reads them: a plain descriptor, so opening a
// file at voice start allocates nothing, and the byte-order conversion that
// big-endian files need.
namespace tk {

// [any thread] Descriptor + 1 of the file opened for reading, 0 when it
// cannot be opened (a missing file streams as silence).
int open_stream_file(const char* path);
void close_stream_file(int& file);

// [stream reader, render worker, user-interface thread] Reads `count` bytes
// at `offset`; bytes that are not there (end of file, error, no file) are
// set to 0. Returns how many were read.
std::size_t read_stream_file(int file, std::int64_t offset, std::uint8_t* destination, std::size_t count);

// Turns `count` bytes of big-endian samples of format `bits` into the
// little-endian form the kernels read; 8-bit signed bytes become unsigned.
void convert_stream_bytes(std::uint8_t* bytes, std::size_t count, int bits);

}  // namespace tk
