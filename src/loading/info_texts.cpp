/*
 * Maps the four-letter sub-chunks of a RIFF "INFO" list onto the text fields of a FileInformation
 * through a table of member pointers, and converts between those fields and the list's bytes.
 * info_list_body writes each non-empty field as a zero-ended, even-sized sub-chunk behind an
 * "INFO" tag. read_info_list walks such a body and fills the fields it knows through info_text,
 * cutting each value with info_text_value.
 */
#include "loading/info_texts.h"

#include <algorithm>
#include <cstring>

namespace tk {

// "isng" and "irom" are SoundFont's own; the rest are the common RIFF texts.
const std::array<InfoTextField, 18> kInfoTextFields = {{
    {"IART", "Artist", &FileInformation::Artist},
    {"ICMS", "Commissioned", &FileInformation::Commissioned},
    {"ICMT", "Comment", &FileInformation::Comment},
    {"ICOP", "Rights", &FileInformation::Rights},
    {"ICRD", "CreationDate", &FileInformation::CreationDate},
    {"IENG", "Engineer", &FileInformation::Engineer},
    {"IGNR", "Genre", &FileInformation::Genre},
    {"IKEY", "Keywords", &FileInformation::Keywords},
    {"IMED", "Medium", &FileInformation::Medium},
    {"INAM", "Name", &FileInformation::Name},
    {"IPRD", "Product", &FileInformation::Product},
    {"ISBJ", "Subject", &FileInformation::Subject},
    {"ISFT", "Software", &FileInformation::Software},
    {"ISRC", "Source", &FileInformation::Source},
    {"ISRF", "SourceForm", &FileInformation::SourceForm},
    {"ITCH", "Technician", &FileInformation::Technician},
    {"isng", "SoundEngine", &FileInformation::SoundEngine},
    {"irom", "RomName", &FileInformation::RomName},
}};

// A linear search that compares the first four bytes of `id`, so `id` must hold at least four
// readable bytes; the zero-ended five-byte copy that read_info_list passes is enough.
std::string* info_text(FileInformation& info, const char* id)
{
    for (const InfoTextField& field : kInfoTextFields)
        if (std::memcmp(field.Id, id, 4) == 0) return &(info.*field.Text);
    return nullptr;
}

std::string info_text_value(std::string_view body)
{
    body = body.substr(0, kInfoTextLimit);
    // find returns npos when there is no zero byte, so min keeps the whole body, already cut to
    // the limit.
    return std::string(body.substr(0, std::min(body.find('\0'), body.size())));
}

namespace {

void append_u32(std::vector<std::uint8_t>& out, std::size_t value)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t u32_at(const std::uint8_t* p)
{
    // Little-endian. The top byte is widened to 32 bits before its shift, because p[3] << 24 on an
    // int overflows for bytes of 128 and above.
    return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

std::vector<std::uint8_t> info_list_body(const FileInformation& info)
{
    std::vector<std::uint8_t> body;
    for (const InfoTextField& field : kInfoTextFields) {
        const std::string& text = info.*field.Text;
        if (text.empty()) continue;
        const std::size_t length = std::min(text.size(), kInfoTextLimit);
        // For example, length 5 gives 6 (five bytes and one zero) and length 4 gives 6 (two
        // zeros), so at least one zero byte follows the text.
        const std::size_t size = (length + 2) / 2 * 2;  // zero-ended, even
        body.insert(body.end(), field.Id, field.Id + 4);
        append_u32(body, size);
        body.insert(body.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
        body.resize(body.size() + size - length, 0);
    }
    if (!body.empty()) body.insert(body.begin(), {'I', 'N', 'F', 'O'});
    return body;
}

bool read_info_list(const std::uint8_t* body, std::size_t size, FileInformation& info)
{
    if (size < 4 || std::memcmp(body, "INFO", 4) != 0) return false;
    // Each sub-chunk is a four-byte id, a little-endian length and the body, padded to an even
    // size. Unknown ids are stepped over, and a later duplicate overwrites an earlier one.
    for (std::size_t at = 4; at + 8 <= size;) {
        const std::size_t length = u32_at(body + at + 4);
        // Written as size - at - 8, which the loop condition keeps from wrapping, so a huge length
        // cannot overflow the sum.
        if (length > size - at - 8) break;
        char id[5] = {};
        std::memcpy(id, body + at, 4);
        if (std::string* text = info_text(info, id))
            *text = info_text_value({reinterpret_cast<const char*>(body + at + 8), length});
        at += 8 + length + (length & 1);
    }
    return true;
}

}  // namespace tk
