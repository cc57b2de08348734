/*
 * Reads the tag text of a Kontakt file a piece at a time. for_each_piece cuts the text into
 * "<...>" pieces, and read_attributes picks the name, index, groupIdx, value and type attributes
 * of each piece into a TagAttributes, reading integers through value_integer in C-style bases.
 * decode_entities and decode_sample_path turn stored strings back into text and backslash paths.
 * The path decoder walks an '@'-prefixed string token by token, with PathDecoding holding the read
 * position and the path built so far. read_attributes keeps the earlier Type, so a piece without
 * type= keeps the one read before into the same TagAttributes.
 */
#include "loading/kontakt/kontakt_tags.h"

#include <climits>
#include <cmath>

#include "platform/text/text.h"

namespace tk::kontakt {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A number starts with a digit, or with a sign and a digit.
bool starts_as_number(std::string_view text)
{
    if (text.empty()) return false;
    // A lone sign, or a sign before a non-digit, is not a number: "-" and "-x" give false.
    if (text[0] == '+' || text[0] == '-') return text.size() > 1 && is_digit(text[1]);
    return is_digit(text[0]);
}

int digit_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // 99 fails every "< base" test in value_integer, so any other character ends a number.
    return 99;
}

// Clamps to int range, so index="99999999999" becomes INT_MAX.
int saturated_int(long long v) { return static_cast<int>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v); }

// An attribute starts the piece's text after a blank, so that "filename" is
// not read as "name".
bool attribute_at(std::string_view piece, std::size_t at, std::string_view name)
{
    // Position 0 is the '<' itself and never an attribute; the check also keeps piece[at - 1] in
    // bounds.
    if (at == 0 || (piece[at - 1] != ' ' && piece[at - 1] != '\t' && piece[at - 1] != '\n' && piece[at - 1] != '\r'))
        return false;
    // The name must be followed directly by =", so a blank before '=' hides the attribute.
    return piece.substr(at, name.size()) == name && piece.substr(at + name.size(), 2) == "=\"";
}

void replace_all(std::string& text, std::string_view entity, char with)
{
    std::size_t at = 0;
    while ((at = text.find(entity, at)) != std::string::npos) {
        text.replace(at, entity.size(), 1, with);
        // The search resumes after the inserted character, so it is never read again as the start
        // of an entity.
        ++at;
    }
}

// Three decimal digits at `at`, or -1.
int three_digits(const std::string& text, std::size_t at)
{
    // Fewer than three characters left, or any non-digit among them, gives -1.
    if (at + 3 > text.size()) return -1;
    int n = 0;
    for (std::size_t i = at; i < at + 3; ++i) {
        if (!is_digit(text[i])) return -1;
        n = n * 10 + (text[i] - '0');
    }
    return n;
}

// Decoder state: Value is borrowed and must outlive it, At starts at 1 to skip the '@', Out
// gathers the path, and SawFile records whether a file token was read.
struct PathDecoding {
    explicit PathDecoding(const std::string& value) : Value(value) {}

    const std::string& Value;
    std::size_t At = 1;
    std::string Out;
    bool SawFile = false;

    std::string take(std::size_t from, int n) const
    {
        // A start past the end gives an empty string, so lengths that overrun Value give short
        // names.
        return from < Value.size() ? Value.substr(from, static_cast<std::size_t>(n)) : std::string();
    }

    bool volume()
    {
        // 'v', three digits n, then n characters of volume name. This replaces Out rather than
        // appending to it.
        if (At >= Value.size() || (Value[At] != 'v' && Value[At] != 'V')) return false;
        const int n = three_digits(Value, At + 1);
        if (n < 0) return false;
        Out = take(At + 4, n);
        if (Out.size() < 3) Out += std::string("C:\\").substr(Out.size());
        At += 4 + static_cast<std::size_t>(n);
        return true;
    }
    bool back()
    {
        if (At >= Value.size() || (Value[At] != 'b' && Value[At] != 'B')) return false;
        // One 'b' adds one parent step.
        Out += "..\\";
        ++At;
        return true;
    }
    bool folder()
    {
        if (At >= Value.size()) return false;
        const char c = Value[At];
        int n = -1;
        std::size_t name = 0;
        // A folder is 'd' with three digits, or a bare three-digit length starting with '0'; its
        // name gets a trailing backslash.
        if (c == 'd' || c == 'D') {
            n = three_digits(Value, At + 1);
            name = At + 4;
        } else if (c == '0') {
            n = three_digits(Value, At);
            name = At + 3;
        }
        if (n < 0) return false;
        Out += take(name, n) + "\\";
        At = name + static_cast<std::size_t>(n);
        return true;
    }
    // "f": one character, three digits, two characters, the name; "F": five
    // characters, three digits, three characters, the name.
    bool file(char token, std::size_t digitsAt, std::size_t nameAt)
    {
        if (At >= Value.size() || Value[At] != token) return false;
        const int n = three_digits(Value, At + digitsAt);
        if (n < 0) return false;
        // Appends all of Value from the name on, while At moves past only n name characters.
        Out += take(At + nameAt, INT_MAX);
        At += nameAt + static_cast<std::size_t>(n);
        SawFile = true;
        return true;
    }
};

}  // namespace

void for_each_piece(std::string_view text, const std::function<void(std::string_view piece)>& visit)
{
    // Text before the first '<' is never visited.
    std::size_t at = text.find('<');
    while (at != std::string_view::npos) {
        const std::size_t next = text.find('<', at + 1);
        std::string_view piece = text.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at);
        const std::size_t close = piece.find('>');
        // A piece without '>' runs to the next '<' or to the end of the text.
        if (close != std::string_view::npos) piece = piece.substr(0, close + 1);
        visit(piece.substr(0, kMaxPieceChars));
        at = next;
    }
}

// A leading 0 means octal and 0x hex, so "010" is 8 and "0x1F" is 31. Reading stops at the first
// digit the base does not allow.
long long value_integer(std::string_view value)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
    int base = 10;
    // "0x" counts as hex only when a hex digit follows; otherwise the 0 selects octal and the 'x'
    // ends the number at 0.
    if (i + 1 < value.size() && value[i] == '0' && (value[i + 1] == 'x' || value[i + 1] == 'X') &&
        i + 2 < value.size() && digit_value(value[i + 2]) < 16) {
        base = 16;
        i += 2;
    } else if (i < value.size() && value[i] == '0') {
        base = 8;
    }
    long long v = 0;
    for (; i < value.size() && digit_value(value[i]) < base; ++i) {
        const int d = digit_value(value[i]);
        // Checks that v * base + d stays within LLONG_MAX before computing it, saturating to
        // LLONG_MAX, or LLONG_MIN when negative.
        if (v > (LLONG_MAX - d) / base) return negative ? LLONG_MIN : LLONG_MAX;
        v = v * base + d;
    }
    return negative ? -v : v;
}

void read_attributes(std::string_view piece, TagAttributes& a)
{
    // Every field but Type is reset.
    std::string type = std::move(a.Type);
    a = {};
    a.Type = std::move(type);
    for (std::size_t at = 1; at < piece.size(); ++at) {
        std::string_view name;
        for (std::string_view known : {"name", "index", "groupIdx", "value", "type"})
            if (attribute_at(piece, at, known)) name = known;
        if (name.empty()) continue;
        const std::size_t start = at + name.size() + 2;
        std::size_t end = piece.find('"', start);
        // An unclosed quote takes the value to the end of the piece.
        if (end == std::string_view::npos) end = piece.size();
        const std::string_view text = piece.substr(start, end - start);
        // Jumps to the closing quote, so no further names are searched for inside a value.
        at = end;
        if (name == "name") {
            a.HasName = true;
            a.Name = text.substr(0, kMaxNameChars);
        } else if (name == "type") {
            a.Type = text.substr(0, kMaxTypeChars);
        } else if (name == "value") {
            a.HasValue = true;
            a.Value = text.substr(0, kMaxValueChars);
            // Integer and Number stay zero unless the value starts as a number; a non-finite float
            // reading is stored as 0.
            if (starts_as_number(a.Value)) {
                a.Integer = value_integer(a.Value);
                a.Number = leading_float(a.Value);
                if (!std::isfinite(a.Number)) a.Number = 0;
            }
        } else if (starts_as_number(text)) {
            const int v = saturated_int(value_integer(text));
            if (name == "index") {
                a.HasIndex = true;
                a.Index = v;
            } else {
                a.HasGroupIndex = true;
                a.GroupIndex = v;
            }
        }
    }
}

std::string decode_entities(std::string text)
{
    // Each replacement runs over the output of the ones before it.
    replace_all(text, "&apos;", '\'');
    replace_all(text, "&amp;", '&');
    replace_all(text, "&quot;", '"');
    replace_all(text, "&lt;", '<');
    return text;
}

std::string decode_sample_path(const std::string& value)
{
    // Text not starting with '@' is returned as is.
    if (value.empty() || value[0] != '@') return value;
    PathDecoding d(value);
    for (;;) {
        // Each round tries every token reader at the current position. The loop ends when none
        // matched or the input is used up.
        bool matched = d.volume();
        matched = d.back() || matched;
        matched = d.folder() || matched;
        matched = d.file('f', 2, 7) || matched;
        matched = d.file('F', 6, 12) || matched;
        if (!matched || d.At >= value.size()) break;
    }
    // Without a file token the encoded text is returned unchanged.
    return d.SawFile ? d.Out : value;
}

}  // namespace tk::kontakt
