#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "loading/import_report.h"
#include "platform/files/byte_source.h"

// The outer form of a Kontakt instrument or multi: plain XML text, or a zlib
// stream behind a header whose version tag says which dialect the text speaks.
namespace tk::kontakt {

// A compressed text may grow this many times its file, to at most
// kMaxTextBytes (and at least kMinTextCap, so small files of repetitive text
// load): beyond that the stream is refused as a decompression bomb.
constexpr std::int64_t kMaxExpansion = 64;
constexpr std::int64_t kMinTextCap = std::int64_t{16} << 20;
constexpr std::int64_t kMaxTextBytes = std::int64_t{256} << 20;
constexpr std::int64_t kMaxFileBytes = std::int64_t{64} << 20;

// Where the zlib stream starts, by version.
constexpr std::int64_t kStreamOffsetVersion1 = 36;
constexpr std::int64_t kStreamOffsetVersion2 = 170;

struct KontaktText {
    int Version = 1;  // 1: the Kontakt 1 dialect; 2 and 3: the Kontakt 2 dialect
    bool Plain = false;
    std::string Text;
};

// The version that bytes 20-23 tag ("Kon2"/"Kon3" either way round), else 1.
int version_tag(const platform::ByteSource& file);

// Reads the text of the file into `out`. A stream cut short yields what it
// decoded, noted as "Incomplete Kontakt File: ERROR -5"; any other damage,
// an empty text or a text beyond the cap refuses the file in `report`.
bool read_kontakt_text(const platform::ByteSource& file, KontaktText& out, ImportReport& report);

}  // namespace tk::kontakt
