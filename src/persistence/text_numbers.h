#pragma once

#include <string>
#include <string_view>

// Numbers in the program's own text files, always with a '.' as the decimal
// point, whatever locale the process runs in.
namespace tk {

// The float at the start of `text` as scanf's "%f" reads it; 0 when there is
// none or it is not a number.
double leading_float(std::string_view text);

// The decimal integer at the start of `text` (an optional sign, then digits),
// saturated to the int range; 0 when there is none.
int leading_integer(std::string_view text);

// Rounded half away from zero and saturated to the int range.
int round_half_away(double value);

// `value`, or +0 when printf's "%.*f" with `decimals` shows it as zero: values
// that read back equal are then written alike, never as "-0.0".
double without_negative_zero(double value, int decimals);

// Appends printf-formatted text.
[[gnu::format(printf, 2, 3)]] void append_format(std::string& out, const char* format, ...);

}  // namespace tk
