#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/records.h"

// Sample files as the streamer reads them: a plain descriptor, opened when
// the sample is loaded and read with positional reads by any number of
// threads at once, and the byte-order conversion that big-endian files need.
namespace tk {

// [user-interface thread] Descriptor + 1 of the file opened for reading, 0
// when it cannot be opened or is no regular file (a missing file streams as
// silence). Never blocks on a FIFO.
int open_stream_file(const char* path);
void close_stream_file(int& file);

// The open file of streamed samples, closed when the last sample holding it goes.
struct StreamFileHandle {
    int File = 0;  // descriptor + 1, 0 when none
    explicit StreamFileHandle(int file) : File(file) {}
    ~StreamFileHandle() { close_stream_file(File); }
    StreamFileHandle(const StreamFileHandle&) = delete;
    StreamFileHandle& operator=(const StreamFileHandle&) = delete;
};

// [user-interface thread] When an instrument is installed in a part: every
// streamed sample (fewer resident frames than frames) that holds no open file
// gets one, each file opened once for all its samples, and the disk readers
// run when any sample streams. Returns how many samples stream.
int open_stream_files(Instrument& instrument);

// The sample's file for the readers, 0 when it has none.
int stream_file_of(const SampleInfo& sample);

// [stream reader, render worker, user-interface thread] Reads `count` bytes
// at `offset`; bytes that are not there (end of file, error, no file) are
// set to 0. Returns how many were read.
std::size_t read_stream_file(int file, std::int64_t offset, std::uint8_t* destination, std::size_t count);

// Turns `count` bytes of big-endian samples of format `bits` into the
// little-endian form the kernels read; 8-bit signed bytes become unsigned.
void convert_stream_bytes(std::uint8_t* bytes, std::size_t count, int bits);

}  // namespace tk
