/*
 * Tests for the tag helpers: how text is split into tag pieces, how integers are read, how
 * attributes are read into a reused TagAttributes, how entities are decoded and how encoded sample
 * paths become backslash paths. Each test feeds literal inputs and compares the results with
 * values worked out from the helpers' rules.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "loading/kontakt/kontakt_tags.h"

namespace tk::kontakt {
namespace {

// Collects each piece that for_each_piece reports into an owned string, so a whole split can be
// compared with one expected list.
std::vector<std::string> pieces(std::string_view text)
{
    std::vector<std::string> out;
    for_each_piece(text, [&](std::string_view p) { out.emplace_back(p); });
    return out;
}

TEST(KontaktTags, PiecesRunFromEachLessThanSignToTheFirstGreaterThanSign)
{
    // Text before the first '<' and a lone '>' outside any tag yield nothing, while the unclosed
    // "<c" still counts as a piece that runs to the end of the text.
    EXPECT_EQ(pieces("lead <a x=\"1\">text<b/> > <c"), (std::vector<std::string>{"<a x=\"1\">", "<b/>", "<c"}));
    const std::string huge = "<V name=\"x\" value=\"" + std::string(5000, '7') + "\"/>";
    const auto cut = pieces(huge);
    ASSERT_EQ(cut.size(), 1u);
    // The 5000-digit tag is cut to kMaxPieceChars and stays one piece; the rest is not split off
    // into a second piece.
    EXPECT_EQ(cut[0].size(), kMaxPieceChars);
    EXPECT_TRUE(pieces("no tags at all").empty());
}

TEST(KontaktTags, IntegerReadingsFollowTheirLeadingDigits)
{
    // Reading stops at the first character that cannot continue the number: "010" is octal 8, "08"
    // stops at the 8 and gives 0, "0x" has no hex digit and gives 0, "12.9" stops at the dot.
    // Values past the range clamp to LLONG_MAX or LLONG_MIN.
    const std::vector<std::pair<const char*, long long>> cases = {
        {"42", 42},
        {"-17", -17},
        {"+5", 5},
        {"010", 8},
        {"0x1F", 31},
        {"0.75", 0},
        {"12.9", 12},
        {"08", 0},
        {"0x", 0},
        {"", 0},
        {"-0x10", -16},
        {"99999999999999999999", LLONG_MAX},
        {"-99999999999999999999", LLONG_MIN},
    };
    for (const auto& [text, expect] : cases) EXPECT_EQ(value_integer(text), expect) << text;
}

TEST(KontaktTags, AttributesAreReadByWholeNameAndClearedPerPieceButType)
{
    // One TagAttributes is reused across pieces, so these checks show which fields each call
    // resets and which it carries over.
    TagAttributes a;
    read_attributes("<Envelope type=\"ahdsr\">", a);
    EXPECT_EQ(a.Type, "ahdsr");
    read_attributes("<K2_Group filename=\"no\" name=\"Strings &amp; Pads\" index=\"3\">", a);
    EXPECT_TRUE(a.HasName);
    EXPECT_EQ(a.Name, "Strings &amp; Pads");
    EXPECT_TRUE(a.HasIndex);
    EXPECT_EQ(a.Index, 3);
    EXPECT_EQ(a.Type, "ahdsr");  // kept from the piece before

    // "x7" is not a number, so HasGroupIndex stays false, and HasName is reset because this piece
    // has no name attribute.
    read_attributes("<K2_Zone groupIdx=\"x7\" index=\"-2\">", a);
    EXPECT_FALSE(a.HasName);
    EXPECT_FALSE(a.HasGroupIndex);  // not a number
    EXPECT_EQ(a.Index, -2);

    struct Case {
        const char* piece;
        long long integer;
        double number;
    };
    // Integer takes the leading integer part ("-3.25" gives -3, "1e308" gives 1 because reading
    // stops at 'e"), and Number is the whole double, set to 0 when it is not finite. The 23-digit
    // value clamps Integer to LLONG_MAX while Number keeps its rounded double.
    const std::vector<Case> cases = {
        {"<V name=\"a\" value=\"0.5\"/>", 0, 0.5},
        {"<V name=\"a\" value=\"-3.25\"/>", -3, -3.25},
        {"<V name=\"a\" value=\"1e308\"/>", 1, 1e308},
        {"<V name=\"a\" value=\"1e999\"/>", 1, 0},  // not finite
        {"<V name=\"a\" value=\"NaN\"/>", 0, 0},
        {"<V name=\"a\" value=\"yes\"/>", 0, 0},
        {"<V name=\"a\" value=\"12345678901234567890123\"/>", LLONG_MAX, 1.2345678901234568e22},
    };
    for (const Case& c : cases) {
        read_attributes(c.piece, a);
        EXPECT_TRUE(a.HasValue) << c.piece;
        EXPECT_EQ(a.Integer, c.integer) << c.piece;
        EXPECT_DOUBLE_EQ(a.Number, c.number) << c.piece;
    }
    read_attributes("<V name=\"a\" value=\"" + std::string(9000, 'z') + "\"/>", a);
    EXPECT_EQ(a.Value.size(), kMaxValueChars);
    // A quoted value with no closing quote runs to the end of the piece.
    read_attributes("<V name=\"unterminated", a);
    EXPECT_EQ(a.Name, "unterminated");
}

TEST(KontaktTags, EntitiesAreDecodedInTheirOrderOnly)
{
    EXPECT_EQ(decode_entities("Rock &amp; Roll"), "Rock & Roll");
    // "&gt;" stays as written, so not every entity that the other cases decode is decoded here.
    EXPECT_EQ(decode_entities("&apos;a&apos; &quot;b&quot; &lt;c&gt;"), "'a' \"b\" <c&gt;");
    // Each entity is replaced in its own pass in a fixed order, so the "&lt;" produced by the
    // "&amp;" pass is decoded later, while the "&amp;" left from "&amp;amp;" has no later pass to
    // meet.
    EXPECT_EQ(decode_entities("&amp;lt;"), "<");  // "&amp;" comes first, "&lt;" after it
    EXPECT_EQ(decode_entities("&amp;amp;"), "&amp;");
}

TEST(KontaktTags, EncodedSamplePathsDecodeToWindowsPaths)
{
    // A three-digit count after a mark gives the length of the text it takes: "d007Samples" is the
    // 7-character folder "Samples", each 'b' adds "..\\", and "v002D:" gives the drive "D:\\". A
    // count longer than the rest of the text ("d999Short") or a path with no file name leaves the
    // value exactly as written.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"@bd007Samplesfx009yypiano.wav", "..\\Samples\\piano.wav"},
        {"@v002D:d003Libd007SamplesF12345009abcpiano.wav", "D:\\Lib\\Samples\\piano.wav"},
        // A volume name replaces "C:\\" from its start: a long one keeps no backslash.
        {"@V006Volumed004Kitsfx008yykick.wav", "VolumeKits\\kick.wav"},
        {"@bb005Drumsfx007yyhat.aif", "..\\..\\Drums\\hat.aif"},
        {"@bd007Samples", "@bd007Samples"},  // no file name: kept as written
        {"@d999Short", "@d999Short"},
        {"@fx99", "@fx99"},
        {"plain\\path.wav", "plain\\path.wav"},
        {"@", "@"},
    };
    for (const auto& [value, expect] : cases) EXPECT_EQ(decode_sample_path(value), expect) << value;
}

}  // namespace
}  // namespace tk::kontakt
