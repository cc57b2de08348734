/*
 * Writes one bank's samples into one or more sample files, each a fixed header followed by one
 * "SMPD" chunk per sample, padded up to the chunk alignment. open() creates the first file. Each
 * add() reads one sample's frames, turns big-endian frames little-endian and passes them to
 * write_chunk(). write_chunk() closes the current file and starts the next numbered one when the
 * padded chunk would reach the limit and the file already holds a sample. close() patches the
 * current file's length and moves it with the earlier ones into finished_. The calls go open(),
 * then any number of add(), then close().
 */
#include "loading/native/native_sample_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/records.h"
#include "loading/building/sample_data.h"
#include "loading/native/native_bank_format.h"
#include "platform/prompts/user_prompts.h"

namespace tk::native {

namespace {

// Frames interleaved per pass when two streams are merged, so the merge buffer never holds more
// than this many frames.
constexpr std::int64_t kInterleaveFrames = 16384;

// The RIFF length at offset 4 stays zero here until finish_file() patches it; every byte after
// kFirstChunkField up to kHeaderBytes stays zero.
std::vector<std::uint8_t> file_header()
{
    std::vector<std::uint8_t> header(kHeaderBytes, 0);
    std::memcpy(header.data(), "RIFF", 4);
    std::memcpy(header.data() + 8, "EXSCSMPL", 8);
    put_u32(header.data() + 16, kFirstChunkField);
    return header;
}

// The next multiple of kSampleChunkAlign strictly after `end`, so an end already on a boundary
// still gets a whole step of padding: were the alignment 16, both 32 and 33 give 48.
std::int64_t next_chunk_start(std::int64_t end) { return (end / kSampleChunkAlign + 1) * kSampleChunkAlign; }

// Always longer than the name, so the header has room for it; write_chunk() copies at most h - 16
// name bytes after the 16 bytes of fields.
int header_length(const std::string& name)
{
    return static_cast<int>(name.size() / kSampleHeaderStep + 1) * kSampleHeaderStep;
}

// Big-endian frames as the format stores them: 8-bit offset by 128, wider
// samples with their bytes reversed.
void make_little_endian(std::uint8_t* bytes, std::size_t count, int width)
{
    // Adding 128 wraps modulo 256, which flips the top bit of each byte.
    if (width == 1) {
        for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(bytes[i] + 128);
        return;
    }
    const auto w = static_cast<std::size_t>(width);
    // Reverses each whole sample of `w` bytes in place; bytes past the last whole sample are left
    // as they are.
    for (std::size_t at = 0; at + w <= count; at += w) std::reverse(bytes + at, bytes + at + w);
}

}  // namespace

// File 0 is base + ".smpl"; later files take at least two digits, e.g. 1 gives base01.smpl and 12
// gives base12.smpl.
std::string sample_file_path(const std::string& base, int number)
{
    if (number == 0) return base + ".smpl";
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02i", number);
    return base + digits + ".smpl";
}

bool SampleFileWriter::open(std::string& problem) { return start_file(problem); }

// Clearing holdsSample_ means the first chunk of a new file is written to it whatever its size, so
// an oversized sample cannot make the writer start files endlessly.
bool SampleFileWriter::start_file(std::string& problem)
{
    holdsSample_ = false;
    const std::vector<std::uint8_t> header = file_header();
    file_ = std::make_unique<platform::OutputFile>();
    return file_->create(sample_file_path(base_, number_), problem) &&
           file_->write(header.data(), header.size(), problem);
}

bool SampleFileWriter::finish_file(std::string& problem)
{
    std::uint8_t length[4];
    // The RIFF length counts everything after the "RIFF" tag and the length field, hence the file
    // size minus 8.
    put_u32(length, static_cast<std::uint32_t>(file_->position() - 8));
    if (!file_->write_at(4, length, 4, problem) || !file_->finish(problem)) return false;
    // Only a file that finished cleanly moves to finished_, which leaves file_ empty until
    // start_file() makes a new one.
    finished_.push_back(std::move(file_));
    return true;
}

bool SampleFileWriter::close(std::string& problem) { return finish_file(problem); }

// The pointers stay owned by finished_ and are valid only while this writer lives.
std::vector<platform::OutputFile*> SampleFileWriter::finished_files() const
{
    std::vector<platform::OutputFile*> files;
    for (const auto& file : finished_) files.push_back(file.get());
    return files;
}

bool SampleFileWriter::add(const SampleInfo& sample, const std::string& instrumentPath, SampleLocation& where,
                           std::string& problem, platform::UserPrompts* prompts)
{
    // The frames are read into a copy, so `sample` keeps no frame data; when reading fails the
    // copy's Data stays null and the sample is written with no frames.
    SampleInfo copy = sample_description(sample);
    read_sample_frames(copy, instrumentPath, 0, prompts);
    const int width = copy.bytes_per_sample();
    const int streams = copy.TwoStreams ? 2 : 1;
    const std::int64_t frames = copy.Data ? copy.FrameCount : 0;
    const int frameBytes = width * copy.Channels * streams;
    // The record's length field holds 32 bits.
    where.Read = copy.Data && frames * frameBytes <= static_cast<std::int64_t>(UINT32_MAX) - kSampleChunkAlign;
    if (where.Read && copy.BigEndian) {
        // Each stream holds frames × width × channels bytes, and the second stream gets the same
        // conversion.
        const auto bytes = static_cast<std::size_t>(frames * width * copy.Channels);
        make_little_endian(copy.Block.frames(), bytes, width);
        if (streams == 2) make_little_endian(copy.Block2.frames(), bytes, width);
    }
    where.Channels = copy.Channels * streams;
    // A sample that could not be read or is too long still gets a chunk, with zero frames, so its
    // location points at a real chunk.
    const std::int64_t written = where.Read ? frames : 0;
    return write_chunk(sample.Name, copy.Data, streams == 2 ? copy.Data2 : nullptr, written, frameBytes, where,
                       problem);
}

bool SampleFileWriter::write_chunk(const std::string& name, const std::uint8_t* first, const std::uint8_t* second,
                                   std::int64_t frames, int frameBytes, SampleLocation& where, std::string& problem)
{
    const int h = header_length(name);
    const std::int64_t length = frames * frameBytes;
    // The check includes the padding. A first chunk larger than the limit still goes into the
    // current file.
    if (holdsSample_ && next_chunk_start(file_->position() + h + length) >= limit_) {
        if (!finish_file(problem)) return false;
        ++number_;
        if (!start_file(problem)) return false;
    }
    const std::int64_t start = file_->position();
    // For example, were the alignment 16, start 100, h 32 and length 1000 give next = (1132 / 16 +
    // 1) × 16 = 1136, a chunk length field of 1028 and 4 bytes of padding.
    const std::int64_t next = next_chunk_start(start + h + length);
    std::vector<std::uint8_t> header(static_cast<std::size_t>(h), 0);
    std::memcpy(header.data(), "SMPD", 4);
    put_u32(header.data() + 4, static_cast<std::uint32_t>(next - start - 8));
    put_u32(header.data() + 8, static_cast<std::uint32_t>(h));
    put_u32(header.data() + 12, static_cast<std::uint32_t>(length));
    std::memcpy(header.data() + 16, name.data(), std::min(name.size(), static_cast<std::size_t>(h - 16)));
    if (!file_->write(header.data(), header.size(), problem)) return false;

    where.FileNumber = number_;
    where.Offset = static_cast<std::uint32_t>(start + h);
    where.Length = static_cast<std::uint32_t>(length);
    // A single stream is already in the file's frame layout and is written in one call.
    if (!second) {
        if (!file_->write(first, static_cast<std::size_t>(length), problem)) return false;
    } else {
        // Two streams of one channel each become one interleaved stereo stream.
        const int half = frameBytes / 2;
        // With zero frames the buffer is empty and the loop never runs.
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min(frames, kInterleaveFrames) * frameBytes));
        for (std::int64_t at = 0; at < frames; at += kInterleaveFrames) {
            const std::int64_t n = std::min(kInterleaveFrames, frames - at);
            for (std::int64_t f = 0; f < n; ++f) {
                // Output frame f takes `half` bytes from the first stream, then `half` from the
                // second.
                std::memcpy(&buffer[static_cast<std::size_t>(f * frameBytes)], first + (at + f) * half,
                            static_cast<std::size_t>(half));
                std::memcpy(&buffer[static_cast<std::size_t>(f * frameBytes + half)], second + (at + f) * half,
                            static_cast<std::size_t>(half));
            }
            if (!file_->write(buffer.data(), static_cast<std::size_t>(n * frameBytes), problem)) return false;
        }
    }
    // The padding leaves the file positioned exactly at the start of the next chunk.
    const std::vector<std::uint8_t> padding(static_cast<std::size_t>(next - start - h - length), 0);
    holdsSample_ = true;
    // Counts frame bytes only, not chunk headers or padding.
    frameBytes_ += length;
    return file_->write(padding.data(), padding.size(), problem);
}

}  // namespace tk::native
