#pragma once

#include <string>
#include <string_view>

// The line syntax of the settings files: "key=value" lines, where a key is
// found anywhere in the text in any letter case and its value ends at the
// first control character. A key that is not there leaves the value as it
// was; a value that is not a number reads as 0 and is then limited.
namespace tk {

// The text lower-cased once, for the key searches of one read.
class SettingsText {
public:
    explicit SettingsText(std::string_view text);
    // The raw value after the first occurrence of `key` (which includes its
    // "="), or false when the key is not there.
    bool find(std::string_view key, std::string_view& value) const;

private:
    std::string_view text_;
    std::string lower_;
};

void read_text_setting(const SettingsText& text, std::string_view key, std::size_t maxLength, std::string& value);
void read_int_setting(const SettingsText& text, std::string_view key, int min, int max, int& value);
void read_float_setting(const SettingsText& text, std::string_view key, float min, float max, float& value);
// "0x" and a hexadecimal digit read as hexadecimal, anything else as a decimal integer.
void read_int_or_hex_setting(const SettingsText& text, std::string_view key, unsigned& value);

// Lines as the writers produce them, each ended by CR LF.
void append_text_setting(std::string& out, std::string_view key, std::string_view value);
void append_int_setting(std::string& out, std::string_view key, long long value);
void append_colour_setting(std::string& out, std::string_view key, unsigned value);

}  // namespace tk
