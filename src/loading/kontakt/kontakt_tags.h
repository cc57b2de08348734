#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The small tag scanner that reads Kontakt's XML: the text is cut into
// pieces, each from one '<' to the first '>' after it, and a few attributes
// are read from each piece. Nothing else of XML is needed or checked.
namespace tk::kontakt {

constexpr std::size_t kMaxPieceChars = 2000;
constexpr std::size_t kMaxNameChars = 256;
constexpr std::size_t kMaxValueChars = 8000;
constexpr std::size_t kMaxTypeChars = 128;

// The attributes of one piece. Each piece clears them, except `Type`, which
// stays as the last piece that carried one left it.
struct TagAttributes {
    bool HasName = false;
    std::string Name;  // as written: entities are decoded where a name is used
    bool HasIndex = false;
    int Index = 0;
    bool HasGroupIndex = false;
    int GroupIndex = 0;
    bool HasValue = false;
    std::string Value;
    long long Integer = 0;  // of a value that starts as a number, else 0
    double Number = 0;
    std::string Type;
};

// Calls `visit` with every piece of `text` (from a '<' up to and including
// the first '>' after it, at most kMaxPieceChars) in order.
void for_each_piece(std::string_view text, const std::function<void(std::string_view piece)>& visit);

// Reads the attributes of `piece` into `attributes`.
void read_attributes(std::string_view piece, TagAttributes& attributes);

// The integer reading of a value: an optional sign, then decimal digits, or
// octal digits after a leading 0, or hexadecimal digits after "0x";
// saturated at the range of long long.
long long value_integer(std::string_view value);

// "&apos;", "&amp;", "&quot;" and "&lt;" decoded, in that order, each over the
// whole text; no other entity.
std::string decode_entities(std::string text);

// The path of an "@"-encoded sample reference ("@b d007Samples f...") as a
// Windows path, or `value` itself when it holds no file-name token.
std::string decode_sample_path(const std::string& value);

}  // namespace tk::kontakt
