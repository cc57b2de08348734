/*
 * Checks the text helpers: ASCII-only lower-casing, tolerant readers of a leading number, strict
 * whole-string parsing into int or double, and clamping and rounding that keep NaN and huge
 * doubles in range.
 */
#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tk {
namespace {

TEST(Text, LowerCaseTouchesOnlyAsciiLetters)
{
    EXPECT_EQ(lower_case("Piano.SF2"), "piano.sf2");
    EXPECT_EQ(lower_case("\xC4rger @[`{"), "\xC4rger @[`{");  // code-page letters and the neighbours of A-Z, a-z
    EXPECT_EQ(lower_case(""), "");
}

TEST(Text, LeadingNumbersAreReadTolerantly)
{
    struct Case {
        const char* Text;
        double Float;
        int Integer;
    };
    // A float too large for int saturates the integer reader, 99999999999 giving INT_MAX and its
    // negative INT_MIN, while the float reader keeps the full value; "nan" reads as 0 from both.
    const Case cases[] = {
        {"12.5 dB", 12.5, 12},
        {"-3", -3.0, -3},
        {"+7x", 7.0, 7},
        {"  4", 4.0, 0},  // scanf skips blanks; the integer reader does not
        {"junk", 0.0, 0},
        {"nan", 0.0, 0},
        {"", 0.0, 0},
        {"99999999999", 99999999999.0, std::numeric_limits<int>::max()},
        {"-99999999999", -99999999999.0, std::numeric_limits<int>::min()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(leading_float(c.Text), c.Float) << c.Text;
        EXPECT_EQ(leading_integer(c.Text), c.Integer) << c.Text;
    }
}

TEST(Text, WholeNumbersRefuseTrailingText)
{
    int i = -1;
    EXPECT_TRUE(parse_whole("42", i));
    EXPECT_EQ(i, 42);
    EXPECT_FALSE(parse_whole("42ms", i));
    EXPECT_FALSE(parse_whole("", i));
    // Out of int range is refused here, not saturated as leading_integer does.
    EXPECT_FALSE(parse_whole("99999999999", i));
    double d = -1;
    EXPECT_TRUE(parse_whole("0.25", d));
    EXPECT_EQ(d, 0.25);
    EXPECT_FALSE(parse_whole("1.5s", d));
}

TEST(Text, ClampingAndRoundingKeepNanAndHugeValuesInRange)
{
    const double nan = std::nan("");
    const double huge = 1e300;
    EXPECT_EQ(clamped(nan, -1, 1), -1);
    EXPECT_EQ(clamped(huge, -1, 1), 1);
    EXPECT_EQ(rounded(nan), 0);
    EXPECT_EQ(rounded(2.5), 3);
    EXPECT_EQ(rounded(-2.5), -3);
    // A huge negative value stops at -9e15 instead of overflowing the 64-bit result.
    EXPECT_EQ(rounded(-huge), -9000000000000000LL);
    EXPECT_EQ(rounded_clamped(huge, 0, 127), 127);
    EXPECT_EQ(rounded_clamped(-0.4, 0, 127), 0);
    // NaN goes to INT_MIN, the same end as a huge negative value.
    EXPECT_EQ(round_half_away(nan), std::numeric_limits<int>::min());
    EXPECT_EQ(round_half_away(-huge), std::numeric_limits<int>::min());
    EXPECT_EQ(round_half_away(huge), std::numeric_limits<int>::max());
    EXPECT_EQ(round_half_away(0.5), 1);
}

}  // namespace
}  // namespace tk
