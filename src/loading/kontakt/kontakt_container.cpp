/*
 * Turns a Kontakt file into its XML text. A file that starts with "<?xml " is read whole.
 * Otherwise the version tag at byte 20 picks where the zlib stream begins, and inflate_text grows
 * the output step by step up to a cap scaled from the file's size. The zlib result then decides
 * between a whole text, a text cut short that is kept with a note, and a refusal.
 */
#include "loading/kontakt/kontakt_container.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tk::kontakt {

namespace {

// Output grows by at least this much between inflate calls.
constexpr std::size_t kInflateStep = 32768;

// The code is the zlib result, or 0 for an empty text.
std::string unknown_file(int code) { return "Unknown Kontakt File: ERROR " + std::to_string(code); }

std::int64_t text_cap(std::int64_t fileSize)
{
    // Compares against kMaxTextBytes / kMaxExpansion first, so the multiplication cannot overflow.
    // For example, 1 MB gives 64 MB, 100 KB gives 6.4 MB raised to the 16 MB floor, and 8 MB gives
    // 512 MB cut to 256 MB.
    const std::int64_t scaled = fileSize > kMaxTextBytes / kMaxExpansion ? kMaxTextBytes : fileSize * kMaxExpansion;
    return std::clamp(scaled, kMinTextCap, kMaxTextBytes);
}

// Inflates `packed` into `text`, up to `cap` bytes. Returns the zlib result
// that ended it: Z_STREAM_END when whole, Z_BUF_ERROR when the input ran out,
// Z_MEM_ERROR (with `bomb` set) when the cap was reached.
int inflate_text(const std::vector<std::uint8_t>& packed, std::int64_t cap, std::string& text, bool& bomb)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return Z_MEM_ERROR;
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    const auto limit = static_cast<std::size_t>(cap);
    int result = Z_OK;
    for (;;) {
        // When less than kInflateStep of free room is left, the buffer doubles, or grows by the
        // step while small: 0, 32768, 65536, 131072 and so on, never past `limit`. Once it is full
        // at the limit, the stream counts as a bomb.
        if (text.size() - z.total_out < kInflateStep) {
            if (text.size() >= limit) {
                bomb = true;
                result = Z_MEM_ERROR;
                break;
            }
            text.resize(std::min(limit, std::max(text.size() * 2, text.size() + kInflateStep)));
        }
        z.next_out = reinterpret_cast<Bytef*>(text.data() + z.total_out);
        z.avail_out = static_cast<uInt>(text.size() - z.total_out);
        result = inflate(&z, Z_NO_FLUSH);
        if (result == Z_STREAM_END) break;
        // Z_BUF_ERROR with input left and no room only means the buffer is full, so the loop goes
        // round to grow it.
        if (result == Z_BUF_ERROR && z.avail_in > 0 && z.avail_out == 0) continue;
        if (result != Z_OK) break;
        // All input has been consumed with room to spare yet no stream end was reached, so the
        // data was cut short.
        if (z.avail_in == 0 && z.avail_out > 0) {
            result = Z_BUF_ERROR;  // every byte taken and still no end
            break;
        }
    }
    // Shrinks the buffer to the bytes actually produced.
    text.resize(z.total_out);
    inflateEnd(&z);
    return result;
}

}  // namespace

int version_tag(const platform::ByteSource& file)
{
    char tag[4] = {};
    // Accepts the tag in either byte order; a file too short to hold it counts as version 1.
    if (!file.read_exact(20, tag, sizeof tag)) return 1;
    for (const char* version : {"2", "3"}) {
        const char forward[4] = {'K', 'o', 'n', version[0]};
        const char backward[4] = {version[0], 'n', 'o', 'K'};
        if (std::memcmp(tag, forward, 4) == 0 || std::memcmp(tag, backward, 4) == 0) return version[0] - '0';
    }
    return 1;
}

bool read_kontakt_text(const platform::ByteSource& file, KontaktText& out, ImportReport& report)
{
    out = {};
    const std::int64_t size = file.size();
    if (size > kMaxFileBytes) {
        report.refuse("the file is larger than " + std::to_string(kMaxFileBytes >> 20) + " MB");
        return false;
    }
    out.Version = version_tag(file);
    char start[6] = {};
    out.Plain = file.read_exact(0, start, sizeof start) && std::memcmp(start, "<?xml ", 6) == 0;
    if (out.Plain) {
        out.Text.resize(static_cast<std::size_t>(size));
        out.Text.resize(file.read_at(0, out.Text.data(), out.Text.size()));
    } else {
        // Versions 2 and 3 share the later offset. A file shorter than the offset gives no input,
        // which inflate_text ends as Z_BUF_ERROR with no text, and the empty-text refusal then
        // follows.
        const std::int64_t at = out.Version == 1 ? kStreamOffsetVersion1 : kStreamOffsetVersion2;
        std::vector<std::uint8_t> packed(static_cast<std::size_t>(std::max<std::int64_t>(size - at, 0)));
        packed.resize(file.read_at(at, packed.data(), packed.size()));
        bool bomb = false;
        const int result = inflate_text(packed, text_cap(size), out.Text, bomb);
        if (bomb) {
            report.refuse("its compressed text grows beyond " + std::to_string(text_cap(size) >> 20) +
                          " MB, far more than any instrument holds");
            return false;
        }
        // A truncated stream keeps the text it produced, with the note placed at the file's end.
        if (result == Z_BUF_ERROR)
            report.note("Incomplete Kontakt File: ERROR " + std::to_string(Z_BUF_ERROR), FilePlace::at_byte(size));
        else if (result != Z_STREAM_END) {
            report.refuse(unknown_file(result));
            return false;
        }
    }
    if (out.Text.empty()) {
        report.refuse(unknown_file(0));
        return false;
    }
    return true;
}

}  // namespace tk::kontakt
