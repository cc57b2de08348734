/*
 * Builds JSON text in one string. begin and end calls nest objects and arrays while depth_ counts
 * the open ones and first_ records whether the current container has had an item yet. prefix
 * places the comma, newline, indent and key before each item. Calls must pair up, and a key is
 * written only when it is non-empty, so array items pass an empty key.
 */
#include "app/json_writer.h"

#include <cmath>
#include <cstdio>

namespace tk {

void JsonWriter::prefix(std::string_view key)
{
    if (!first_) out_ += ',';
    if (depth_ > 0) {
        out_ += '\n';
        out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
    }
    first_ = false;
    if (!key.empty()) {
        quoted(key);
        out_ += ": ";
    }
}

void JsonWriter::quoted(std::string_view text)
{
    out_ += '"';
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out_ += '\\';
            out_ += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            // Names from old libraries are 8-bit code-page text: escape, never pass invalid UTF-8 on.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out_ += escaped;
        } else {
            out_ += static_cast<char>(c);
        }
    }
    out_ += '"';
}

void JsonWriter::begin_object(std::string_view key)
{
    prefix(key);
    out_ += '{';
    ++depth_;
    first_ = true;
}

void JsonWriter::end_object()
{
    --depth_;
    // A container that received no items closes right after its opening bracket, giving {} or [].
    if (!first_) {
        out_ += '\n';
        out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
    }
    out_ += '}';
    first_ = false;
    if (depth_ == 0) out_ += '\n';
}

void JsonWriter::begin_array(std::string_view key)
{
    prefix(key);
    out_ += '[';
    ++depth_;
    first_ = true;
}

void JsonWriter::end_array()
{
    --depth_;
    if (!first_) {
        out_ += '\n';
        out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
    }
    out_ += ']';
    first_ = false;
}

void JsonWriter::value(std::string_view key, std::string_view text)
{
    prefix(key);
    quoted(text);
}

void JsonWriter::value(std::string_view key, long long number)
{
    prefix(key);
    out_ += std::to_string(number);
}

void JsonWriter::value(std::string_view key, double number)
{
    prefix(key);
    // JSON has no NaN or infinity, so those are written as null. The %.9g below keeps nine
    // significant digits, enough to carry a float's value back exactly.
    if (!std::isfinite(number)) {
        out_ += "null";
        return;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", number);
    out_ += text;
}

}  // namespace tk
