// The table of contents of a bank and the preset chunks it points to. Reads
// past the end of the file give zero; every walk steps forward by at least
// one chunk header, so each ends.
#include "loading/exb/exb_bank.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tk::exb {

namespace {

// The floor of the scan budget, 4 MiB, so that small files still get room to walk.
constexpr std::int64_t kMinScanBudget = std::int64_t{4} << 20;

// Compares four bytes; callers make sure four are readable.
bool is_id(const std::uint8_t* p, const char (&id)[5]) { return std::memcmp(p, id, 4) == 0; }

// Encodes a code point as 1 to 4 UTF-8 bytes: 0xE9 gives 0xC3 0xA9.
void append_utf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string trim_trailing_blanks(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// False when there is no current voice, so voice chunks before the first E5V1, or after the voice
// cap is reached, are dropped.
bool voice_chunk(const Bank& bank, std::int64_t at, VoiceRecord* voice, const char (&id)[5])
{
    return voice && bank.id_is(at, id);
}

void read_voice_chunk(const Bank& bank, const Chunk& c, VoiceRecord* voice)
{
    // A Vhdr starts the current voice's zone list over.
    if (voice_chunk(bank, c.At, voice, "Vhdr")) voice->Zones.clear();
    if (voice_chunk(bank, c.At, voice, "Zhdr") && voice->Zones.size() < kMaxZonesPerVoice) voice->Zones.push_back(c.At);
    if (voice_chunk(bank, c.At, voice, "E5Oc")) {
        voice->Linked = bank.u8(c.body() + 4) != 0;
        voice->LinkedPreset = bank.be16(c.body() + 8);
    }
}

void read_preset_chunks(const Bank& bank, PresetRecord& preset, std::int64_t end, std::size_t voiceCap,
                        ImportReport& report)
{
    VoiceRecord* voice = nullptr;
    bool overrunNoted = false;
    // Chunks start 10 bytes into the preset, after its header and the number read at +8; the walk
    // stops once a full 8-byte header no longer fits before end.
    for (std::int64_t at = preset.At + 10; at + 8 <= end;) {
        const Chunk c = chunk_at(bank, at);
        // The default step skips the whole chunk; even a zero length moves 8 bytes, so the walk
        // always ends.
        at = c.end();
        if (bank.id_is(c.At, "Phdr")) {
            preset.Transpose = bank.s8(c.body() + 137);
            preset.Volume = bank.bef(c.body() + 138);
        } else if (bank.id_is(c.At, "LIST")) {
            // These lists are entered rather than skipped: the walk moves past the list type to
            // their first sub-chunk.
            if (bank.id_is(c.body(), "E5VL") || bank.id_is(c.body(), "E5ZL")) at = c.body() + 4;
        } else if (bank.id_is(c.At, "E5V1")) {
            voice = nullptr;
            // Past the cap, voice stays null and the chunks of this voice are ignored.
            if (preset.Voices.size() < voiceCap) voice = &preset.Voices.emplace_back(VoiceRecord{c.At, {}, false, 0});
            // The walk enters the voice chunk, so its Vhdr, Zhdr and E5Oc sub-chunks come next as
            // if they were siblings.
            at = c.body();
        } else if (bank.id_is(c.At, "E5IC")) {
            for (int k = 0; k < kInitialControllers; ++k)
                preset.Controllers[static_cast<std::size_t>(k)] = bank.u8(c.body() + 4 + k);
        } else {
            read_voice_chunk(bank, c, voice);
        }
        // Reported once per preset; a length running past the file only makes later reads give
        // zero.
        if (at > bank.size() && !overrunNoted) {
            overrunNoted = true;
            report.note("preset \"" + printable(preset.Name, 40) + "\": a chunk runs past the end of the file",
                        FilePlace::at_byte(c.At));
        }
    }
}

PresetRecord read_preset(const Bank& bank, const TocEntry& entry, ImportReport& report, std::int64_t& budget)
{
    PresetRecord preset;
    preset.At = entry.Target;
    preset.Controllers.fill(kControllerUnset);
    if (!bank.holds(preset.At, 10)) {
        report.note("a preset's chunk lies past the end of the file; the preset was left empty",
                    FilePlace::at_byte(entry.At));
        return preset;
    }
    // The 16-bit number splits into bank and program: 389 gives bank 3, program 5.
    const int number = bank.be16(preset.At + 8);
    preset.Bank = number >> 7;
    preset.Program = number & 127;
    preset.Name = preset_name(bank, preset.At);
    // The walk ends at the entry's length plus two bytes past the preset's start, or at the file's
    // end if that is nearer.
    const std::int64_t end = std::min(preset.At + entry.Length + 2, bank.size());
    // The whole span is charged before the walk; once the budget is spent, the preset keeps only
    // its number and name.
    if (!spend_scan(budget, end - preset.At, report)) return preset;
    // The declared count cannot exceed the chunks there are; the spare room is the format's.
    const std::size_t declared = std::min<std::size_t>(bank.be32(preset.At + 150), static_cast<std::size_t>(end / 8));
    read_preset_chunks(bank, preset, end, declared + kSpareVoices, report);
    return preset;
}

}  // namespace

// 32 times the file size, never below 4 MiB: a 1 MiB file may be scanned for 32 MiB in total.
std::int64_t scan_budget(std::int64_t fileSize) { return std::max(32 * fileSize, kMinScanBudget); }

bool spend_scan(std::int64_t& budget, std::int64_t bytes, ImportReport& report)
{
    // Once spent, the budget stays negative, so the note is made only once and every later call
    // fails.
    if (budget < 0) return false;
    budget -= std::max<std::int64_t>(bytes, 0);
    if (budget >= 0) return true;
    report.note("its chunks are used over and over beyond any real bank; the rest of it was ignored");
    return false;
}

// Built on u8, so bytes past the end read as zero.
std::uint16_t Bank::be16(std::int64_t at) const { return static_cast<std::uint16_t>(u8(at) << 8 | u8(at + 1)); }

std::uint32_t Bank::be32(std::int64_t at) const
{
    return static_cast<std::uint32_t>(be16(at)) << 16 | be16(at + 2);
}

std::uint32_t Bank::le32(std::int64_t at) const
{
    return static_cast<std::uint32_t>(u8(at)) | static_cast<std::uint32_t>(u8(at + 1)) << 8 |
           static_cast<std::uint32_t>(u8(at + 2)) << 16 | static_cast<std::uint32_t>(u8(at + 3)) << 24;
}

float Bank::bef(std::int64_t at) const
{
    const std::uint32_t bits = be32(at);
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    return std::isfinite(f) ? f : 0.0f;
}

bool Bank::id_is(std::int64_t at, const char (&id)[5]) const { return holds(at, 4) && is_id(bytes_.data() + at, id); }

std::string Bank::utf16(std::int64_t at, int chars) const
{
    std::string out;
    for (int i = 0; i < chars; ++i) {
        std::uint32_t c = static_cast<std::uint32_t>(u8(at + 2 * i) | u8(at + 2 * i + 1) << 8);
        if (c == 0) break;
        // A high surrogate followed within `chars` by a low one is combined: D83D DE00 gives
        // 0x1F600; a lone or reversed surrogate becomes '?'.
        if (c >= 0xD800 && c < 0xE000) {
            const std::uint32_t low = static_cast<std::uint32_t>(u8(at + 2 * i + 2) | u8(at + 2 * i + 3) << 8);
            const bool pair = c < 0xDC00 && low >= 0xDC00 && low < 0xE000 && i + 1 < chars;
            c = pair ? 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00) : '?';
            if (pair) ++i;
        }
        append_utf8(out, c);
    }
    return out;
}

std::string preset_name(const Bank& bank, std::int64_t presetAt) { return trim_trailing_blanks(bank.utf16(presetAt + 22, 31)); }

std::vector<TocEntry> read_toc(const platform::ByteSource& file, ImportReport* report)
{
    std::vector<TocEntry> entries;
    // end shrinks when a TOC2 chunk is met, bounding the walk to its body.
    std::int64_t end = file.size();
    for (std::int64_t at = 0; at < end;) {
        // Zeroed so that a short read leaves zeros rather than stale bytes.
        std::uint8_t h[14] = {};
        const std::size_t got = file.read_at(at, h, sizeof h);
        const bool preset = is_id(h, "E5P1");
        const bool listed = preset || is_id(h, "E5SL") || is_id(h, "EXSL");
        // Listed entries need all 14 bytes for the target and number; any other chunk needs only
        // its 8-byte header.
        const std::size_t needed = listed ? sizeof h : 8;
        if (got < needed) {
            if (report) report->note("its table of contents is cut short", FilePlace::at_byte(at));
            break;
        }
        const std::uint32_t length =
            static_cast<std::uint32_t>(h[4]) << 24 | static_cast<std::uint32_t>(h[5]) << 16 | h[6] << 8 | h[7];
        if (listed) {
            // Target is big-endian at bytes 8..11 and the number at 12..13.
            const std::int64_t target = static_cast<std::int64_t>(h[8]) << 24 | h[9] << 16 | h[10] << 8 | h[11];
            entries.push_back({preset, at, length, target, static_cast<std::uint16_t>(h[12] << 8 | h[13])});
        }
        if (is_id(h, "FORM")) {
            // A FORM is entered: its 8-byte header plus a 4-byte type are skipped.
            at += 12;
        } else if (is_id(h, "TOC2")) {
            end = std::min(at + 8 + static_cast<std::int64_t>(length), file.size());
            at += 8;
        } else if (listed || is_id(h, "E6P1") || is_id(h, "E6SL")) {
            // Entries advance by the fixed entry size whatever length they state.
            at += kTocEntryStep;
        } else {
            // Every other chunk is skipped whole; each step is at least 8 bytes, so the walk ends.
            at += 8 + static_cast<std::int64_t>(length);
        }
    }
    return entries;
}

BankContents read_bank(const Bank& bank, ImportReport& report, std::int64_t& budget)
{
    BankContents contents;
    const platform::MemorySource source(bank.bytes());
    for (const TocEntry& entry : read_toc(source, &report)) {
        if (entry.Preset) {
            contents.Presets.push_back(read_preset(bank, entry, report, budget));
            continue;
        }
        if (!bank.holds(entry.Target, 14))
            report.note("a sample list entry points past the end of the file", FilePlace::at_byte(entry.At));
        // An entry pointing past the end is still kept; its Number then reads as zero wherever its
        // bytes are missing.
        contents.Samples.push_back({entry.Target, entry.Number, static_cast<std::int32_t>(bank.be32(entry.Target + 10))});
    }
    return contents;
}

}  // namespace tk::exb
