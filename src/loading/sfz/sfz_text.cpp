/*
 * Turns SFZ text into a stream of header and opcode events. Reader::read loads a whole file after
 * checking the per-file and total byte limits, and scan walks it byte by byte, handing off to
 * header, directive or opcode; each returns the offset where scanning resumes. #define values go
 * into one map shared by the main file and all its includes, and every name, value and include
 * path passes through substitute before use. An #include calls read recursively while open_ holds
 * the files being read, so an included file's events arrive in place among those of the file that
 * includes it.
 */
#include "loading/sfz/sfz_text.h"
#include "platform/text/text.h"

#include <algorithm>
#include <filesystem>
#include <functional>

namespace tk::sfz {

namespace {

namespace fs = std::filesystem;
using namespace sfz_limits;

// ASCII letters, digits and underscore only; any byte above 0x7F ends a header, directive or
// define name.
bool is_name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_line_break(char c) { return c == '\n' || c == '\r'; }
// Tab is left out so a path value can run over tabs as well as spaces; line breaks count as
// controls and end it.
bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; }
// Ends a name or a value that cannot hold spaces.
bool ends_word(char c) { return static_cast<unsigned char>(c) <= 0x20 || c == '=' || c == '<'; }

bool comment_at(std::string_view t, std::size_t i)
{
    return t[i] == '/' && i + 1 < t.size() && (t[i + 1] == '/' || t[i + 1] == '*');
}

// The break itself is not consumed; scan skips it later as whitespace.
std::size_t line_end(std::string_view t, std::size_t i)
{
    while (i < t.size() && !is_line_break(t[i])) ++i;
    return i;
}

std::size_t skip_blanks(std::string_view t, std::size_t i, std::size_t end)
{
    while (i < end && is_blank(t[i])) ++i;
    return i;
}

std::size_t after_comment(std::string_view t, std::size_t i)
{
    if (t[i + 1] == '/') return line_end(t, i);
    const std::size_t close = t.find("*/", i + 2);
    return close == std::string_view::npos ? t.size() : close + 2;
}

// Text of the file quoted in a message, cut short.
std::string shown(std::string_view text) { return printable(text, 40); }

// Wraps the cut-short text in double quotes for report messages.
std::string in_quotes(std::string_view text)
{
    std::string out = shown(text);
    out.insert(out.begin(), '"');
    out.push_back('"');
    return out;
}

// Line and column of offsets met in increasing order.
class LineCounter {
public:
    // The Locations it returns point at `file`, so that string must outlive them.
    LineCounter(std::string_view text, const std::string& file) : text_(text), file_(file) {}

    Location at(std::size_t offset)
    {
        // An offset behind the last one asked restarts the count from the top; out-of-order
        // queries stay correct but rescan.
        if (offset < at_) {
            at_ = lineStart_ = 0;
            line_ = 1;
        }
        // Only advances up to the offset, so repeated queries at rising offsets cost one pass in
        // total. Columns are 1-based: offset 5 on a line starting at 3 gives column 3.
        for (; at_ < offset && at_ < text_.size(); ++at_) {
            const char c = text_[at_];
            // "\r\n" is one break, counted at its '\n'.
            if (c == '\n' || (c == '\r' && (at_ + 1 >= text_.size() || text_[at_ + 1] != '\n'))) {
                ++line_;
                lineStart_ = at_ + 1;
            }
        }
        return {&file_, line_, static_cast<int>(offset - lineStart_ + 1)};
    }

private:
    std::string_view text_;
    const std::string& file_;
    std::size_t at_ = 0, lineStart_ = 0;
    int line_ = 1;
};

// One Reader serves a main file and all its includes: the define map, include count and byte
// totals are shared, so a #define made in an included file still holds after it returns.
class Reader {
public:
    Reader(const SfzIncludeSource& files, TextEvents& events, ImportReport& report)
        : files_(files), events_(events), report_(report)
    {}

    bool read(const platform::ByteSource& source, const std::string& path, int depth, const Location* from);

private:
    void scan(std::string_view t, const std::string& path, int depth);
    std::size_t header(std::string_view t, std::size_t i, LineCounter& lines);
    std::size_t directive(std::string_view t, std::size_t i, LineCounter& lines, const std::string& path, int depth);
    std::size_t define(std::string_view t, std::size_t i, std::size_t end, const Location& where);
    std::size_t include_line(std::string_view t, std::size_t i, std::size_t end, const Location& where,
                             const std::string& path, int depth);
    void include(const std::string& written, const Location& where, const std::string& from, int depth);
    std::size_t opcode(std::string_view t, std::size_t i, LineCounter& lines, const std::string& path);
    std::string substitute(std::string_view raw, std::size_t limit, const std::string& path);

    const SfzIncludeSource& files_;
    TextEvents& events_;
    ImportReport& report_;
    std::map<std::string, std::string, std::less<>> defines_;
    std::vector<std::string> open_;  // the files being read, outermost first
    int includes_ = 0;
    std::int64_t bytesRead_ = 0;
    std::int64_t bytesExpanded_ = 0;
    bool expansionCut_ = false;
    bool includesCut_ = false;
};

// `from` is null only for the main file, which is refused outright when too large; an oversized
// include is only noted and skipped. A negative size counts as zero.
bool Reader::read(const platform::ByteSource& source, const std::string& path, int depth, const Location* from)
{
    const std::int64_t size = std::max<std::int64_t>(source.size(), 0);
    if (size > kMaxFileBytes || bytesRead_ + size > kMaxTotalBytes) {
        const std::string limit = size > kMaxFileBytes ? std::to_string(kMaxFileBytes) + " bytes for one file"
                                                       : std::to_string(kMaxTotalBytes) + " bytes for all files";
        const std::string what = " is too large (" + std::to_string(size) + " bytes; at most " + limit + ")";
        if (from)
            report_.note(in_quotes(path) + what + "; not included", from->place());
        else
            report_.refuse("the file" + what);
        return false;
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    // read_at may deliver fewer bytes than asked; the text is shortened to what arrived and only
    // that counts toward the total.
    text.resize(source.read_at(0, text.data(), text.size()));
    bytesRead_ += static_cast<std::int64_t>(text.size());
    // The path stays on open_ while its text is scanned; include checks this stack to stop a file
    // from including itself.
    open_.push_back(path);
    scan(text, path, depth);
    open_.pop_back();
    return true;
}

// Every byte at or below 0x20, line breaks included, is skipped as space. Each handler returns an
// offset past i, so the loop always moves forward.
void Reader::scan(std::string_view t, const std::string& path, int depth)
{
    LineCounter lines(t, path);
    std::size_t i = 0;
    while (i < t.size()) {
        const char c = t[i];
        if (static_cast<unsigned char>(c) <= 0x20)
            ++i;
        else if (comment_at(t, i))
            i = after_comment(t, i);
        else if (c == '<')
            i = header(t, i, lines);
        else if (c == '#')
            i = directive(t, i, lines, path, depth);
        else
            i = opcode(t, i, lines, path);
    }
}

// Example: "<region>" reports "region" and resumes after '>'; "<reg ion>" is noted as unclosed and
// reports an empty header, so the collector drops the opcodes up to the next good header, and
// scanning resumes at the blank.
std::size_t Reader::header(std::string_view t, std::size_t i, LineCounter& lines)
{
    std::size_t j = i + 1;
    while (j < t.size() && is_name_char(t[j])) ++j;
    const Location where = lines.at(i);
    if (j > i + 1 && j < t.size() && t[j] == '>') {
        events_.header(lower_case(t.substr(i + 1, j - i - 1)), where);
        return j + 1;
    }
    if (j == i + 1)
        report_.note("'<' does not start a header; the opcodes up to the next header were skipped", where.place());
    else
        report_.note("header " + in_quotes(t.substr(i, j - i)) + " is not closed by '>'; its opcodes were skipped",
                     where.place());
    events_.header({}, where);
    return j;
}

// The directive word is matched case-insensitively; unknown directives are skipped to the end of
// their line.
std::size_t Reader::directive(std::string_view t, std::size_t i, LineCounter& lines, const std::string& path, int depth)
{
    std::size_t j = i + 1;
    while (j < t.size() && is_name_char(t[j])) ++j;
    const std::string word = lower_case(t.substr(i + 1, j - i - 1));
    const std::size_t end = line_end(t, j);
    // Handlers may return before the line end, leaving a trailing comment or other text on the
    // line for scan.
    if (word == "define") return define(t, j, end, lines.at(i));
    if (word == "include") return include_line(t, j, end, lines.at(i), path, depth);
    return end;  // other directives are not ours
}

// Expects blanks, '$' and a name directly after it; the value is the rest of the line up to a
// comment, trailing blanks trimmed, and may be empty. Example: "#define $V 60 // x" stores V as
// "60". Defining a name again replaces its value.
std::size_t Reader::define(std::string_view t, std::size_t i, std::size_t end, const Location& where)
{
    const std::size_t dollar = skip_blanks(t, i, end);
    std::size_t nameEnd = dollar + 1;
    while (nameEnd < end && is_name_char(t[nameEnd])) ++nameEnd;
    const std::size_t nameLength = nameEnd - dollar - 1;
    if (dollar >= end || t[dollar] != '$' || nameLength == 0 || nameLength > kMaxDefineNameChars) {
        report_.note("#define needs a $name of 1 to " + std::to_string(kMaxDefineNameChars) +
                         " letters, digits or underscores; skipped",
                     where.place());
        return end;
    }
    const std::size_t value = skip_blanks(t, nameEnd, end);
    std::size_t valueEnd = value;
    while (valueEnd < end && !comment_at(t, valueEnd)) ++valueEnd;
    while (valueEnd > value && is_blank(t[valueEnd - 1])) --valueEnd;
    // Earlier definitions are substituted now, so a value is never expanded twice.
    defines_[std::string(t.substr(dollar + 1, nameLength))] =
        substitute(t.substr(value, valueEnd - value), kMaxValueChars, *where.File);
    return valueEnd;
}

// The file name is the text between the first pair of double quotes on the line, substituted;
// whatever follows the closing quote is scanned as usual.
std::size_t Reader::include_line(std::string_view t, std::size_t i, std::size_t end, const Location& where,
                                 const std::string& path, int depth)
{
    const std::size_t open = skip_blanks(t, i, end);
    if (open >= end || t[open] != '"') {
        report_.note("#include needs a file name in double quotes; skipped", where.place());
        return end;
    }
    const std::size_t close = t.find('"', open + 1);
    if (close == std::string_view::npos || close >= end) {
        report_.note("#include " + shown(t.substr(open, end - open)) + " is not closed by '\"'; skipped",
                     where.place());
        return end;
    }
    include(substitute(t.substr(open + 1, close - open - 1), kMaxPathChars, path), where, path, depth);
    return close + 1;
}

// Checks run in order: total include count, nesting depth, a file already open, then opening. An
// include skipped for depth still counts toward kMaxIncludes.
void Reader::include(const std::string& written, const Location& where, const std::string& from, int depth)
{
    if (includes_ >= kMaxIncludes) {
        if (!includesCut_)
            report_.note("more than " + std::to_string(kMaxIncludes) + " #include lines; the rest were skipped",
                         where.place());
        includesCut_ = true;
        return;
    }
    ++includes_;
    if (depth + 1 > kMaxIncludeDepth) {
        report_.note("#include " + in_quotes(written) + " is nested more than " + std::to_string(kMaxIncludeDepth) +
                         " files deep; skipped",
                     where.place());
        return;
    }
    // The written path is resolved against the including file's folder and normalized, so dot
    // segments do not hide a file that is already on open_.
    const std::string path = files_.resolve(written, fs::path(from).parent_path()).lexically_normal().string();
    // Only files currently being read are refused; the same file may be included again once an
    // earlier reading of it has finished.
    if (std::find(open_.begin(), open_.end(), path) != open_.end()) {
        report_.note("#include " + in_quotes(written) + " would read " + in_quotes(path) + " inside itself; skipped",
                     where.place());
        return;
    }
    std::string why;
    const std::unique_ptr<platform::ByteSource> source = files_.open(path, why);
    if (!source) {
        report_.note("#include " + in_quotes(written) + ": " + why + " (looked for " + in_quotes(path) + ")",
                     where.place());
        return;
    }
    // The result is dropped because a too-large include has already been noted inside read.
    read(*source, path, depth + 1, &where);
}

// The name runs up to '=', a blank, a control, '<' or a comment; a word not followed directly by
// '=' is skipped and scanning resumes where it stopped. The event receives the name as written
// after substitution, not lower-cased.
std::size_t Reader::opcode(std::string_view t, std::size_t i, LineCounter& lines, const std::string& path)
{
    std::size_t j = i;
    while (j < t.size() && !ends_word(t[j]) && !comment_at(t, j)) ++j;
    if (j >= t.size() || t[j] != '=') return j;  // a stray word
    // One more than the longest name, so that longer names are still told apart.
    const std::string name = substitute(t.substr(i, j - i), kMaxNameChars + 1, path);
    const std::size_t value = j + 1;
    std::size_t end = value;
    if (takes_path(lower_case(name))) {
        // Only path values skip blanks after '='; other values start right after it, so "lokey=
        // 60" gives an empty value and "60" is then skipped as a stray word.
        const std::size_t start = skip_blanks(t, value, t.size());
        end = start;
        // Stopping at the first "=" keeps a line of many opcodes one pass long.
        while (end < t.size() && !is_control(t[end]) && t[end] != '<' && t[end] != '=' && !comment_at(t, end)) ++end;
        // Another opcode on the same line: the path ends at the last blank before its name.
        if (end < t.size() && t[end] == '=') {
            // Example: in "sample=a b.wav key=60" the scan stops at the '=' after key, and this
            // walk back puts end on the blank before "key", giving "a b.wav". With no blank
            // between start and that '=', end stays at the '='.
            for (std::size_t b = end; b > start; --b)
                if (is_blank(t[b - 1])) {
                    end = b - 1;
                    break;
                }
        }
        // Trimming comes after substitution, so it removes both blanks left when several precede
        // the next name and blanks a define's value brings at the end.
        std::string text = substitute(t.substr(start, end - start), kMaxPathChars, path);
        while (!text.empty() && is_blank(text.back())) text.pop_back();
        events_.opcode(name, text, lines.at(i));
        return end;
    }
    while (end < t.size() && !ends_word(t[end]) && !comment_at(t, end)) ++end;
    events_.opcode(name, substitute(t.substr(value, end - value), kMaxValueChars, path), lines.at(i));
    return end;
}

// Copies `raw` into at most `limit` characters, replacing each defined $name; a '$' with no
// defined name after it stays as written. With no defines or no '$', the text is only cut to the
// limit.
std::string Reader::substitute(std::string_view raw, std::size_t limit, const std::string& path)
{
    std::string out;
    if (defines_.empty() || raw.find('$') == std::string_view::npos) {
        out.assign(raw.substr(0, limit));
        return out;
    }
    std::size_t i = 0;
    // An expansion near the limit is cut to fit: with limit 4, "ab$X" where X is "123" gives
    // "ab12".
    while (i < raw.size() && out.size() < limit) {
        if (raw[i] == '$') {
            std::size_t run = 0;
            while (i + 1 + run < raw.size() && run < kMaxDefineNameChars && is_name_char(raw[i + 1 + run])) ++run;
            // The longest defined name wins, so $NOTE is not read as $NO followed by "TE".
            std::size_t length = run;
            auto found = defines_.end();
            while (length > 0 && (found = defines_.find(raw.substr(i + 1, length))) == defines_.end()) --length;
            if (found != defines_.end()) {
                const std::size_t add = std::min(found->second.size(), limit - out.size());
                // The byte budget is shared by every substitution in one read, define values
                // included; when a value does not fit, this name is copied literally, starting
                // with its '$'.
                if (bytesExpanded_ + static_cast<std::int64_t>(add) <= kMaxExpandedBytes) {
                    bytesExpanded_ += static_cast<std::int64_t>(add);
                    out.append(found->second, 0, add);
                    i += 1 + length;
                    continue;
                }
                if (!expansionCut_)
                    report_.note("#define values add more than " + std::to_string(kMaxExpandedBytes) +
                                     " bytes of text; later names were left as written",
                                 FilePlace{path});
                expansionCut_ = true;
            }
        }
        out.push_back(raw[i++]);
    }
    return out;
}

}  // namespace

// Compares exactly, so callers pass the name already lower-cased.
bool takes_path(std::string_view lowerName) { return lowerName == "sample" || lowerName == "default_path"; }

bool read_sfz_text(const platform::ByteSource& file, const std::string& path, const SfzIncludeSource& files,
                   TextEvents& events, ImportReport& report)
{
    Reader reader(files, events, report);
    // The main path is normalized the same way as include paths, so include's comparison against
    // open_ matches it.
    return reader.read(file, fs::path(path).lexically_normal().string(), 0, nullptr);
}

}  // namespace tk::sfz
