/*
 * Gathers the problems met while importing a file and turns them into prompt text. A report holds
 * either one refusal, the first one given, or notes kept up to kKeptNotes while every note is
 * still counted. lines() formats whichever applies, show_report joins those lines into one error
 * or warning prompt, and printable cuts each text and masks its control characters.
 */
#include "loading/import_report.h"

#include "platform/prompts/user_prompts.h"

namespace tk {

namespace {

constexpr std::size_t kShownPathChars = 200;
constexpr std::size_t kShownTextChars = 1000;

// A note's own file wins over `file`. The place shows as line and column when Line is positive,
// otherwise as a byte offset when Offset is not negative, otherwise not at all: "prog.fxp: byte
// 512: text".
std::string line_of(const ImportMessage& message, const std::string& file)
{
    const FilePlace& p = message.Place;
    std::string line = printable(p.File.empty() ? file : p.File, kShownPathChars);
    if (p.Line > 0) {
        line.append(1, ':').append(std::to_string(p.Line));
        line.append(1, ':').append(std::to_string(p.Column));
    } else if (p.Offset >= 0) {
        line.append(": byte ").append(std::to_string(p.Offset));
    }
    return line.append(": ").append(printable(message.Text, kShownTextChars));
}

}  // namespace

FilePlace FilePlace::at_byte(std::int64_t offset, std::string file)
{
    FilePlace place;
    place.File = std::move(file);
    place.Offset = offset;
    return place;
}

FilePlace FilePlace::at_line(int line, int column, std::string file)
{
    FilePlace place;
    place.File = std::move(file);
    place.Line = line;
    place.Column = column;
    return place;
}

void ImportReport::refuse(std::string text, FilePlace place)
{
    // Later refusals are ignored, so the first one is the one shown.
    if (refused_) return;
    refused_ = true;
    refusal_ = {std::move(text), std::move(place)};
}

void ImportReport::note(std::string text, FilePlace place)
{
    if (notes_.size() < kKeptNotes) notes_.push_back({std::move(text), std::move(place)});
    // Counting goes on past the cap so lines() can tell how many notes were dropped.
    ++noteCount_;
}

std::vector<std::string> ImportReport::lines(const std::string& file) const
{
    // A refusal hides every note.
    if (refused_) return {line_of(refusal_, file)};
    std::vector<std::string> out;
    out.reserve(notes_.size() + 1);
    for (const ImportMessage& note : notes_) out.push_back(line_of(note, file));
    const long long more = noteCount_ - static_cast<long long>(notes_.size());
    if (more > 0) out.push_back("(and " + std::to_string(more) + " more problems)");
    return out;
}

void show_report(const ImportReport& report, const std::string& file, platform::UserPrompts& prompts)
{
    const std::vector<std::string> lines = report.lines(file);
    if (lines.empty()) return;
    // A refusal is always one line.
    std::string text = lines.size() > 1 ? "Parts of " + printable(file, kShownPathChars) + " could not be read:" : "";
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    prompts.message("Tonekeeper", text,
                    report.refused() ? platform::MessageKind::Error : platform::MessageKind::Warning);
}

std::string cannot_be_opened(const std::string& why) { return "it cannot be opened (" + why + ")"; }

std::string printable(std::string_view text, std::size_t limit)
{
    std::string out(text.substr(0, limit));
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    // With limit 3, "abcdef" becomes "abc...".
    if (text.size() > limit) out += "...";
    return out;
}

}  // namespace tk
