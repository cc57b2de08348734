/*
 * Implements the settings line syntax. SettingsText finds a key in any letter case and returns the
 * raw value after it. The read_* functions trim, convert and limit that value, and the append_*
 * functions produce matching key=value lines. A read whose key is missing leaves its output
 * untouched.
 */
#include "persistence/settings_values.h"

#include <algorithm>
#include <cctype>

#include "platform/text/text.h"

namespace tk {

namespace {

bool control_or_space(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view trimmed(std::string_view value)
{
    while (!value.empty() && control_or_space(value.front())) value.remove_prefix(1);
    while (!value.empty() && control_or_space(value.back())) value.remove_suffix(1);
    return value;
}

bool starts_integer(std::string_view v)
{
    return !v.empty() && (std::isdigit(static_cast<unsigned char>(v[0])) || v[0] == '-' || v[0] == '+');
}

}  // namespace

// The key is searched in the lowered copy but the value is sliced from the original view, so
// values keep their letter case. `text` must outlive this object.
SettingsText::SettingsText(std::string_view text) : text_(text), lower_(lower_case(text)) {}

bool SettingsText::find(std::string_view key, std::string_view& value) const
{
    std::size_t at = lower_.find(lower_case(key));
    if (at == std::string::npos) return false;
    // The value starts right after the key, leading blanks included: "Size=  12" gives "  12".
    std::size_t start = at + key.size();
    std::size_t end = start;
    while (end < text_.size() && static_cast<unsigned char>(text_[end]) >= 32) ++end;
    value = text_.substr(start, end - start);
    return true;
}

void read_text_setting(const SettingsText& text, std::string_view key, std::size_t maxLength, std::string& value)
{
    std::string_view raw;
    if (!text.find(key, raw)) return;
    while (!raw.empty() && control_or_space(raw.front())) raw.remove_prefix(1);
    value.assign(raw.substr(0, maxLength));
}

void read_int_setting(const SettingsText& text, std::string_view key, int min, int max, int& value)
{
    std::string_view raw;
    if (!text.find(key, raw)) return;
    raw = trimmed(raw);
    // A value that does not start like an integer reads as 0 and is then limited, so "abc" with a
    // range of 822..5000 becomes 822.
    value = std::clamp(starts_integer(raw) ? leading_integer(raw) : 0, min, max);
}

void read_float_setting(const SettingsText& text, std::string_view key, float min, float max, float& value)
{
    std::string_view raw;
    if (!text.find(key, raw)) return;
    raw = trimmed(raw);
    // A leading '.' also counts as a number here, so ".5" reads as 0.5.
    double number = starts_integer(raw) || raw.starts_with('.') ? leading_float(raw) : 0.0;
    value = static_cast<float>(std::clamp(number, static_cast<double>(min), static_cast<double>(max)));
}

void read_int_or_hex_setting(const SettingsText& text, std::string_view key, unsigned& value)
{
    std::string_view raw;
    if (!text.find(key, raw)) return;
    raw = trimmed(raw);
    if (raw.size() > 2 && raw[0] == '0' && (raw[1] == 'x' || raw[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(raw[2]))) {
        unsigned number = 0;
        for (std::size_t i = 2; i < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[i])); ++i) {
            int c = std::tolower(static_cast<unsigned char>(raw[i]));
            // Each hex digit shifts in four bits, so "0xFF8000" gives 0xFF8000. With more digits
            // than the type holds, the first ones are shifted out.
            number = number << 4 | static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
        }
        value = number;
        return;
    }
    // A negative decimal wraps on the unsigned conversion, so "-1" gives the largest unsigned
    // value.
    value = static_cast<unsigned>(starts_integer(raw) ? leading_integer(raw) : 0);
}

void append_text_setting(std::string& out, std::string_view key, std::string_view value)
{
    // A value ends at the first control character when read back.
    auto end = std::find_if(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
    out.append(key);
    out.append(value.begin(), end);
    out += "\r\n";
}

void append_int_setting(std::string& out, std::string_view key, long long value)
{
    out.append(key);
    append_format(out, "%lld\r\n", value);
}

void append_colour_setting(std::string& out, std::string_view key, unsigned value)
{
    out.append(key);
    // A colour is written as 0x and eight hex digits, so 255 becomes "0x000000ff", which
    // read_int_or_hex_setting reads back as hexadecimal.
    append_format(out, "0x%08x\r\n", value);
}

}  // namespace tk
