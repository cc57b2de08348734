/*
 * Opens, reads and byte-converts the files that streamed samples are read from. A file is held as
 * its descriptor plus one, so 0 means no file throughout. open_stream_files shares one handle per
 * path and starts the stream readers; read_stream_file reads with pread at explicit offsets.
 */
#include "engine/streaming/stream_file.h"
#include "engine/sample_encoding.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engine/streaming/stream_queues.h"
#include "platform/files/byte_source.h"

namespace tk {

namespace {

// Reverses the bytes within each Bytes-wide sample; a trailing partial sample stays as it is.
template <int Bytes>
void reverse_each(std::uint8_t* p, std::size_t count)
{
    for (std::size_t i = 0; i + Bytes <= count; i += Bytes)
        for (int k = 0; k < Bytes / 2; ++k)
            std::swap(p[i + static_cast<std::size_t>(k)], p[i + Bytes - 1 - static_cast<std::size_t>(k)]);
}

}  // namespace

int open_stream_file(const char* path)
{
    if (!path || !*path) return 0;
    const int fd = platform::open_regular_file(path);
    // A failed open also gives 0.
    return fd < 0 ? 0 : fd + 1;
}

void close_stream_file(int& file)
{
    if (file > 0) ::close(file - 1);
    file = 0;
}

int open_stream_files(Instrument& instrument)
{
    std::map<std::string, std::shared_ptr<const StreamFileHandle>> opened;
    int streamed = 0;
    for (SampleInfo& sample : instrument.Samples) {
        // Fully resident samples and samples without data need no file.
        if (sample.ResidentFrames == sample.FrameCount || !sample.Data) continue;
        ++streamed;
        if (sample.StreamSource) continue;
        const std::string& path = sample.Path.empty() ? instrument.FilePath : sample.Path;
        auto& handle = opened[path];
        // One handle per path, shared by that file's samples; a failed open still yields a handle,
        // holding 0.
        if (!handle) handle = std::make_shared<const StreamFileHandle>(open_stream_file(path.c_str()));
        sample.StreamSource = handle;
    }
    if (streamed > 0) start_stream_readers();
    return streamed;
}

int stream_file_of(const SampleInfo& sample) { return sample.StreamSource ? sample.StreamSource->File : 0; }

std::size_t read_stream_file(int file, std::int64_t offset, std::uint8_t* destination, std::size_t count)
{
    std::size_t done = 0;
    if (file > 0 && offset >= 0) {
        while (done < count) {
            ssize_t got = ::pread(file - 1, destination + done, count - done,
                                  static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
            // An interrupted read retries; an error or end of file stops.
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
    }
    // Unread bytes are zeroed: asking 100 bytes with 60 left returns 60 and zeroes the last 40.
    if (done < count) std::memset(destination + done, 0, count - done);
    return done;
}

void convert_stream_bytes(std::uint8_t* bytes, std::size_t count, int bits)
{
    switch (sample_encoding(bits)) {
    case SampleEncoding::Unsigned8:
        // Each byte moves by 128, modulo 256.
        for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(bytes[i] - 128);
        break;
    case SampleEncoding::Int16:
        reverse_each<2>(bytes, count);
        break;
    case SampleEncoding::Int24:
        reverse_each<3>(bytes, count);
        break;
    case SampleEncoding::Int32:
    case SampleEncoding::Float32:
        reverse_each<4>(bytes, count);
        break;
    case SampleEncoding::Float64:
        reverse_each<8>(bytes, count);
        break;
    }
}

}  // namespace tk
