#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/output_file.h"

namespace tk::platform {
class UserPrompts;
}

namespace tk {

struct SampleInfo;

namespace native {

// Where a sample's frames went, for its "[SL]" chunk.
struct SampleLocation {
    int FileNumber = 0;
    std::uint32_t Offset = 0;
    std::uint32_t Length = 0;
    int Channels = 1;
    bool Read = false;  // false: the frames could not be read and the sample was written empty
};

// Writes the "SMPD" chunks of the sample files of one bank, starting the
// next continuation file when the current one would grow past the limit. The
// files keep their temporary names until commit().
class SampleFileWriter {
public:
    SampleFileWriter(std::string base, std::int64_t fileLimit) : base_(std::move(base)), limit_(fileLimit) {}

    bool open(std::string& problem);
    // Reads the frames of `sample` on its own (the record is not touched),
    // little-endian and interleaved, and writes them.
    bool add(const SampleInfo& sample, const std::string& instrumentPath, SampleLocation& where, std::string& problem,
             platform::UserPrompts* prompts);
    bool close(std::string& problem);
    // The closed files, for their commit with the descriptor.
    std::vector<platform::OutputFile*> finished_files() const;

    int files() const { return number_ + 1; }
    std::int64_t frame_bytes() const { return frameBytes_; }

private:
    bool start_file(std::string& problem);
    bool finish_file(std::string& problem);
    bool write_chunk(const std::string& name, const std::uint8_t* first, const std::uint8_t* second,
                     std::int64_t frames, int frameBytes, SampleLocation& where, std::string& problem);

    std::string base_;
    std::int64_t limit_;
    int number_ = 0;
    bool holdsSample_ = false;
    std::int64_t frameBytes_ = 0;
    std::unique_ptr<platform::OutputFile> file_;
    std::vector<std::unique_ptr<platform::OutputFile>> finished_;
};

}  // namespace native
}  // namespace tk
