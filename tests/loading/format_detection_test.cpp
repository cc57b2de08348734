/*
 * Tests detect_format on in-memory heads built by head(), which puts one text at byte 0 and
 * another at byte 8 of a zero-filled buffer. A table pairs each head with a file name and the
 * FormatType expected as an int. The rows cover cases where content decides, where the extension
 * decides, and where both are needed. A second test fixes the minimum length a source must have.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "loading/format_detection.h"
#include "platform/files/byte_source.h"

namespace tk {
namespace {

// Each text is cut to fit: at0 to the whole buffer and at8 to what lies past byte 8. at8 is
// skipped entirely when the buffer has 8 bytes or fewer.
std::vector<std::uint8_t> head(const char* at0, const char* at8 = "", std::size_t size = 32)
{
    std::vector<std::uint8_t> bytes(size, 0);
    std::memcpy(bytes.data(), at0, std::min(std::strlen(at0), size));
    if (size > 8) std::memcpy(bytes.data() + 8, at8, std::min(std::strlen(at8), size - 8));
    return bytes;
}

TEST(FormatDetection, ContentAndExtensionGiveEveryCode)
{
    struct Case {
        const char *at0, *at8, *path;
        int expected;
    };
    // A signature alone can be overruled by the name. FORM E5B0 gives 17 only with .exb, PK only
    // with .xrni, and a RIFF WAVE head gives -1.
    const Case cases[] = {
        {"RIFF", "sfbk", "piano.sf2", 0},
        {"RIFF", "sfbk", "piano.sfz", 0},  // content overrides the extension
        {"RIFF", "sfbk", "piano.NKI", 0},
        {"RIFF", "DLS ", "strings.gig", 1},
        {"RIFF", "DLS ", "strings.DLS", 7},
        {"STH", "", "x.bin", 5},
        {"sfp ", "", "x.sfp", 8},
        {"Ms10100M", "", "x.bin", 9},
        {"Ms10100B", "", "x.bin", 9},
        {"text", "", "x.sts", 10},
        {"text", "", "x.P", 10},
        {"RIFF", "APRG", "x.bin", 11},
        {"CcnK", "FPCh", "x.fxp", 12},
        {"CcnK", "FBCh", "x.fxb", 12},
        {"anything", "", "x.nki", 13},
        {"anything", "", "x.nkm", 13},
        {"<region>", "", "x.SFZ", 14},
        {"WusikSND", "", "x.bin", 15},
        {"text", "", "x.wusikprst", 15},
        {"text", "", "x.bnk", 15},
        {"FORM", "E5B0", "x.exb", 17},
        {"FORM", "E5B0", "x.bin", -1},
        {"RIFF", "EXSCBANK", "x.sf2", 18},  // the native bank wins over everything
        {"DASH", "", "x.bin", 19},
        {"PK", "", "x.xrni", 20},
        {"PK", "", "x.zip", -1},
        {"NHDR", "", "x.tvn", 21},
        {"RIFF", "WAVE", "x.wav", -1},
        {"junk", "", "noextension", -1},
    };
    for (const Case& c : cases) {
        auto bytes = head(c.at0, c.at8);
        platform::MemorySource source(bytes);
        // The streamed first text, second text and path identify a failing row.
        EXPECT_EQ(static_cast<int>(detect_format(source, c.path)), c.expected)
            << c.at0 << " " << c.at8 << " " << c.path;
    }
}

TEST(FormatDetection, FewerThanTwelveBytesIsUnknownWhateverTheName)
{
    // Eleven bytes, one short of twelve, yield Unknown whatever the name; an empty source does the
    // same under an .sf2 name.
    auto bytes = head("RIFF", "sfbk", 11);
    platform::MemorySource source(bytes);
    EXPECT_EQ(detect_format(source, "x.sfz"), FormatType::Unknown);
    platform::MemorySource empty(nullptr, 0);
    EXPECT_EQ(detect_format(empty, "x.sf2"), FormatType::Unknown);
}

}  // namespace
}  // namespace tk
