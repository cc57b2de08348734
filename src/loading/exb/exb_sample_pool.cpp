/*
 * Turns a bank's sample list into staging samples read from the per-sample files in its SamplePool
 * folder. add_pool_samples builds each file name from the entry's number, opens the file and reads
 * its header with read_ebl_header. channel turns the header's stored byte addresses into a length
 * and loop points, and the first channel is copied into the sample. For a stereo header,
 * split_stereo adds the right half directly after the left. ids grows in step with set.Samples,
 * and add_presets relies on that to find samples by id.
 */
#include "loading/exb/exb_sample_pool.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <utility>

#include "platform/files/path_lookup.h"

namespace tk::exb {

namespace {

namespace fs = std::filesystem;

// Names of missing files are cut to this many characters, the '#' included.
constexpr std::size_t kMissingNameLimit = 250;
// Staging samples are numbered in 16 bits, and a stereo file takes two.
constexpr std::size_t kMaxPoolSamples = 65534;

std::int32_t to_int32(std::int64_t v)
{
    // Negative values become 0, and values past INT32_MAX become INT32_MAX.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::int32_t>::max()));
}

// One channel from its four addresses (bytes, the end one naming the last
// sample); loop points become frames when the width is known.
EblChannel channel(std::int64_t offset, std::uint32_t start, std::uint32_t end, std::uint32_t loopStart,
                   std::uint32_t loopEnd, int width, std::int64_t fileSize)
{
    EblChannel c;
    c.DataOffset = offset;
    // Start 1000, end 1998 and width 2 give 1000 bytes, because end names the last sample; an end
    // before start gives 0.
    c.DataLength = std::max<std::int64_t>(std::int64_t{end} - start + width, 0);
    c.LoopStart = std::clamp<std::int64_t>(std::int64_t{loopStart} - start, 0, c.DataLength);
    // Loop points are measured from start. Loop start 1200 and loop end 1998 give 200 and 1000
    // bytes, which are 100 and 500 frames. A loop end outside the data becomes the data length.
    c.LoopEnd = std::int64_t{loopEnd} - start + width;
    if (c.LoopEnd < 0 || c.LoopEnd > c.DataLength) c.LoopEnd = c.DataLength;
    if (width > 0) {
        c.LoopStart /= width;
        c.LoopEnd /= width;
    }
    // Only the bytes the file holds are ever read.
    const bool inside = offset >= 0 && offset <= fileSize;
    // The clip to the file comes after the loop points are set, so loops stay measured against the
    // stored length.
    c.DataLength = inside ? std::min(c.DataLength, fileSize - offset) : 0;
    return c;
}

void apply_channel(StagingSample& s, const EblChannel& c)
{
    s.DataOffset = to_int32(c.DataOffset);
    s.DataLength = to_int32(c.DataLength);
    s.LoopStart = to_int32(c.LoopStart);
    s.LoopEnd = to_int32(c.LoopEnd);
}

void apply_header(StagingSample& s, const EblHeader& h)
{
    s.Name = s.DisplayName = h.Name;
    s.Rate = static_cast<float>(h.Rate);
    s.LoopFlag = h.Loops ? 1 : 0;
    // Widths other than 4 and 3 keep the staging sample's defaults.
    if (h.BytesPerSample == 4) {
        s.Bits = 32;
        s.Format = kSampleFormatFloat;
        s.BytesPerFrame = 4;
    } else if (h.BytesPerSample == 3) {
        s.Bits = 24;
        s.BytesPerFrame = 3;
    }
    apply_channel(s, h.Channels[0]);
}

// The pair shares one file: the left half's frames first, the right half's after them.
void split_stereo(StagingSet& set, std::size_t left, const EblHeader& h)
{
    // The copy is taken before any reference, since the push may move the vector's elements.
    StagingSample right = set.Samples[left];
    set.Samples.push_back(std::move(right));
    StagingSample& l = set.Samples[left];
    StagingSample& r = set.Samples[left + 1];
    apply_channel(r, h.Channels[1]);
    l.SampleType = kSampleTypeLeft;
    // Each Link holds the other half's index plus one.
    l.Link = static_cast<std::uint16_t>(left + 2);
    r.SampleType = kSampleTypeRight;
    r.Link = static_cast<std::uint16_t>(left + 1);
    l.Channels = r.Channels = 2;
    l.DisplayName += "-L";
    r.DisplayName += "-R";
}

}  // namespace

bool read_ebl_header(const platform::ByteSource& file, EblHeader& header, std::string& problem)
{
    // The buffer starts zeroed, so bytes that read_at does not fill stay zero.
    std::vector<std::uint8_t> head(kEblHeaderBytes, 0);
    file.read_at(0, head.data(), head.size());
    const Bank b(std::move(head));
    header = EblHeader{};
    // The name is read before the block check, so a damaged file still gets one; trailing spaces
    // are trimmed.
    header.Name = b.utf16(34, 31);
    while (!header.Name.empty() && header.Name.back() == ' ') header.Name.pop_back();
    const std::int64_t x = b.be32(16);
    const std::int64_t block = x + 102;
    // The last byte read from the block, at block + 43, must fall inside the header bytes read.
    if (block + 44 > kEblHeaderBytes) {
        problem = "its parameter block lies past its header";
        return false;
    }
    // The rate is stored as two little-endian bytes.
    header.Rate = b.u8(block + 32) | b.u8(block + 33) << 8;
    header.Loops = b.u8(block + 38) != 0;
    header.Stereo = b.u8(block + 42) == 3;
    const int width = b.u8(block + 43);
    header.BytesPerSample = width;
    auto at = [&](int field) { return b.le32(block + field); };
    const std::int64_t size = file.size();
    header.Channels[0] = channel(kEblFirstChannelAt, at(0), at(8), at(16), at(24), width, size);
    header.Channels[1] = channel(std::int64_t{at(4)} + x + 30, at(4), at(12), at(20), at(28), width, size);
    return true;
}

std::string pool_file_name(const std::string& bankBase, std::int32_t number)
{
    // Numbers from 999 on are written unpadded, which three-digit padding leaves alike.
    char digits[16];
    // Number 7 gives "SL007", and 1234 gives "SL1234".
    std::snprintf(digits, sizeof digits, "%03d", static_cast<int>(number));
    return bankBase + "SL" + digits + ".ebl";
}

void add_pool_samples(const std::vector<SampleListEntry>& entries, const std::string& bankPath, StagingSet& set,
                      std::vector<std::uint16_t>& ids, ImportReport& report)
{
    const fs::path bank(bankPath);
    const std::string base = bank.stem().string();
    for (const SampleListEntry& entry : entries) {
        // Two slots are kept free, so a stereo file can always add its right half.
        if (set.Samples.size() + 2 > kMaxPoolSamples) {
            report.note("it lists more than " + std::to_string(kMaxPoolSamples) + " samples; the rest were left out");
            break;
        }
        const std::string name = pool_file_name(base, entry.Number);
        // The stored form is Windows-made; the name is built from a number, so it stays in the pool.
        const fs::path path = platform::resolve_path("SamplePool\\" + name, bank.parent_path());
        StagingSample s;
        s.Path = path.string();
        s.OwnFile = 1;
        const std::size_t index = set.Samples.size();
        auto file = platform::FileSource::open(path);
        EblHeader header;
        std::string problem;
        if (!file) {
            s.Name = s.DisplayName = ("#" + name).substr(0, kMissingNameLimit);
            report.note("the sample file " + printable(s.Path, 300) + " is missing; its zones stay silent");
        } else if (!read_ebl_header(*file, header, problem)) {
            // A damaged file keeps only its header name. Every other field stays at its default,
            // and the file is never split.
            s.Name = s.DisplayName = header.Name;
            report.note("the sample file " + printable(s.Path, 300) + " is damaged: " + problem);
        } else {
            apply_header(s, header);
        }
        set.Samples.push_back(std::move(s));
        // An id is pushed for every entry, missing files included, so ids stays index for index
        // with set.Samples.
        ids.push_back(entry.Id);
        if (file && problem.empty() && header.Stereo) {
            split_stereo(set, index, header);
            ids.push_back(entry.Id);
        }
    }
}

}  // namespace tk::exb
