/*
 * Splits a multi text into "*key value" tokens, one per call, with `position` carried from call to
 * call. Each call finds the next '*' and takes the key, with its '*', up to the first space or
 * control character. It then skips blanks on the same line and takes the value up to the next
 * control character.
 */
#include <algorithm>
#include <cctype>

#include "persistence/multi_tokens.h"
#include "platform/text/text.h"

namespace tk {

namespace {

constexpr std::size_t kKeyCapacity = 120;
constexpr std::size_t kValueLimit = 2048;

bool control_or_space(char c) { return static_cast<unsigned char>(c) <= 32; }
// Files edited on Linux end lines with a bare LF; it ends a line like CR.
bool line_end(char c) { return c == '\r' || c == '\n'; }

}  // namespace

bool next_multi_token(std::string_view text, std::size_t& position, MultiToken& token)
{
    std::size_t i = text.find('*', position);
    if (i == std::string_view::npos) {
        position = text.size();
        return false;
    }
    std::size_t keyStart = i;
    while (i < text.size() && !control_or_space(text[i])) ++i;
    std::string_view key = text.substr(keyStart, i - keyStart);
    token.Key.clear();
    // A key of 120 characters or more leaves Key empty, but its value is still consumed, so
    // `position` stays in step with the text.
    if (key.size() < kKeyCapacity) token.Key = lower_case(key);

    while (i < text.size() && control_or_space(text[i]) && !line_end(text[i])) ++i;
    std::size_t valueStart = i;
    while (i < text.size() && static_cast<unsigned char>(text[i]) >= 32) ++i;
    std::string_view value = text.substr(valueStart, i - valueStart);
    token.Value.assign(value.substr(0, kValueLimit));
    position = i;

    token.Number = 0;
    token.Rounded = 0;
    if (!value.empty() && (std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '-' || value[0] == '+')) {
        double number = leading_float(value);
        // The clamp keeps the float cast finite, so "1e40" becomes 3.0e38.
        token.Number = static_cast<float>(std::clamp(number, -3.0e38, 3.0e38));
        token.Rounded = round_half_away(static_cast<double>(token.Number));
    }
    return true;
}

}  // namespace tk
