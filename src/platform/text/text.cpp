/*
 * Gives text and number helpers that behave the same whatever the process locale. Parsing uses
 * strtod_l with a "C" locale, and formatting runs inside ClassicLocaleScope, so a decimal comma
 * never appears. The conversions saturate instead of overflowing: integers clamp to the int range,
 * doubles clamp before rounding, and NaN turns into a fixed value.
 */
#include "platform/text/text.h"

#include <locale.h>
#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace tk {

namespace {

constexpr std::size_t kNumberTextLimit = 400;

locale_t classic_locale()
{
    // Created once and shared by every thread; uselocale switches only the calling thread.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

// The thread's locale is "C" for the lifetime of the object.
class ClassicLocaleScope {
public:
    ClassicLocaleScope() : previous_(uselocale(classic_locale())) {}
    ~ClassicLocaleScope() { uselocale(previous_); }
    ClassicLocaleScope(const ClassicLocaleScope&) = delete;
    ClassicLocaleScope& operator=(const ClassicLocaleScope&) = delete;

private:
    locale_t previous_;
};

}  // namespace

std::string lower_case(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

double leading_float(std::string_view text)
{
    // Digits beyond a few hundred cannot change a float; the copy is bounded.
    std::string copy(text.substr(0, kNumberTextLimit));
    double value = strtod_l(copy.c_str(), nullptr, classic_locale());
    // NaN becomes 0; text without a number also gives 0, and infinities pass through.
    return std::isnan(value) ? 0.0 : value;
}

int leading_integer(std::string_view text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Saturates: past INT_MAX the value stays at INT_MAX+1, lowered to INT_MAX for a positive
        // number, so "-99999999999" gives INT_MIN and "99999999999" gives INT_MAX.
        if (value > std::numeric_limits<int>::max()) {
            value = std::numeric_limits<int>::max() + 1LL;
            if (!negative) --value;
        }
    }
    return static_cast<int>(negative ? -value : value);
}

bool parse_whole(std::string_view text, int& value)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "12x", "" and a leading space all fail; from_chars also
    // rejects a leading '+'.
    return error == std::errc() && end == text.data() + text.size();
}

bool parse_whole(std::string_view text, double& value)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

int round_half_away(double value)
{
    constexpr double kHighest = std::numeric_limits<int>::max();
    constexpr double kLowest = std::numeric_limits<int>::min();
    // The negated comparison also sends NaN to INT_MIN.
    if (!(value > kLowest)) return std::numeric_limits<int>::min();  // also NaN
    if (value >= kHighest) return std::numeric_limits<int>::max();
    // lround rounds halves away from zero: 2.5 gives 3, -2.5 gives -3.
    return static_cast<int>(std::lround(value));
}

double without_negative_zero(double value, int decimals)
{
    if (!(std::fabs(value) < 1.0)) return value;  // also NaN
    ClassicLocaleScope classic;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    // If the text at `decimals` places has only '-', '0' and '.', it would print as a signed zero:
    // -0.0004 at 2 decimals is "-0.00", so 0.0 is returned.
    return std::strspn(text, "-0.") == std::strlen(text) ? 0.0 : value;
}

double clamped(double v, double low, double high) { return std::isnan(v) ? low : std::clamp(v, low, high); }

long long rounded(double v)
{
    // Clamping to ±9e15 keeps llround inside long long and among doubles that hold whole numbers
    // exactly.
    constexpr double kLimit = 9.0e15;
    return std::isnan(v) ? 0 : std::llround(std::clamp(v, -kLimit, kLimit));
}

int rounded_clamped(double v, int low, int high)
{
    return static_cast<int>(std::clamp<long long>(rounded(v), low, high));
}

void append_format(std::string& out, const char* format, ...)
{
    ClassicLocaleScope classic;
    char buffer[512];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length < 0) return;
    // Most results fit the stack buffer; a longer one is formatted a second time at its exact
    // length, restarting the argument list because the first pass used it up.
    if (static_cast<std::size_t>(length) < sizeof buffer) {
        out.append(buffer, static_cast<std::size_t>(length));
        return;
    }
    std::string wide(static_cast<std::size_t>(length) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(wide.data(), wide.size(), format, args);
    va_end(args);
    out.append(wide.data(), static_cast<std::size_t>(length));
}

}  // namespace tk
