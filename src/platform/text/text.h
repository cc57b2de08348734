#pragma once

#include <string>
#include <string_view>

// Text handling shared by the file formats and the command line: case, numbers
// read tolerantly or exactly, numbers written, and the clamping and rounding
// that keep values from a file within range. Numbers always use '.' as the
// decimal point, whatever locale the process runs in.
namespace tk {

// ASCII letters lowered; other bytes (Windows code page text) kept.
std::string lower_case(std::string_view text);

// The float at the start of `text` as scanf's "%f" reads it; 0 when there is
// none or it is not a number.
double leading_float(std::string_view text);

// The decimal integer at the start of `text` (an optional sign, then digits),
// saturated to the int range; 0 when there is none.
int leading_integer(std::string_view text);

// True when the whole of `text` is one number (a command-line value, say).
bool parse_whole(std::string_view text, int& value);
bool parse_whole(std::string_view text, double& value);

// Rounded half away from zero and saturated to the int range.
int round_half_away(double value);

// `value`, or +0 when printf's "%.*f" with `decimals` shows it as zero: values
// that read back equal are then written alike, never as "-0.0".
double without_negative_zero(double value, int decimals);

// Within [low, high]; NaN gives `low`. Importers hand over any float, and
// this keeps NaN and huge values from reaching an integer conversion.
double clamped(double v, double low, double high);

// Rounded half away from zero within +-9e15; NaN gives 0.
long long rounded(double v);

// Rounded, then clamped to [low, high].
int rounded_clamped(double v, int low, int high);

// Appends printf-formatted text.
[[gnu::format(printf, 2, 3)]] void append_format(std::string& out, const char* format, ...);

}  // namespace tk
