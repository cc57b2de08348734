/*
 * Answers the user prompts without a display: messages go to stderr one caption-prefixed line per
 * text line, choices come back empty or Cancel, and progress is a redrawn bar only when stderr is
 * a terminal. shownPermille_ holds the bar's filled cells, or -1 when no bar is on the current
 * line; message uses it to move off an unfinished bar first.
 */
#include <unistd.h>

#include <cstdio>

#include "platform/prompts/headless_prompts.h"

namespace tk::platform {

PromptAnswer HeadlessPrompts::message(const std::string& caption, const std::string& text, MessageKind kind)
{
    if (shownPermille_ >= 0) std::fputc('\n', stderr);  // leave the progress bar's line
    shownPermille_ = -1;
    // One line per line of the text, each naming the caption, so that every
    // line stands on its own in a log.
    std::size_t at = 0;
    // do-while, so an empty text still prints "caption: ". A "\r\n" pair counts as one break, and
    // a trailing break adds no empty line.
    do {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        std::fprintf(stderr, "%s: %.*s\n", caption.c_str(), static_cast<int>(end - at), text.c_str() + at);
        at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    } while (at < text.size());
    // A question cannot be confirmed here, so it is answered Cancel.
    return kind == MessageKind::Question ? PromptAnswer::Cancel : PromptAnswer::Ok;
}

std::string HeadlessPrompts::choose_folder(const std::string&, const std::string&) { return {}; }

std::string HeadlessPrompts::choose_file(const std::string&, const std::string&, const std::string&) { return {}; }

PromptAnswer HeadlessPrompts::missing_files(const std::vector<MissingFileRow>& rows, const RelocateMissingFile&)
{
    for (const MissingFileRow& row : rows) {
        if (!row.Unresolved) continue;
        // Parts and presets are shown 1-based; relocation is never offered.
        const std::string part = "part " + std::to_string(row.Part + 1) + ": ";
        message("Tonekeeper - Missing Files",
                row.FileMissing ? part + row.FilePath + " is missing, neither at its path nor beside the multi"
                                : part + "preset \"" + row.PresetName + "\" (" + std::to_string(row.PresetNr + 1) +
                                      ") not found in " + row.FilePath,
                MessageKind::Warning);
    }
    return PromptAnswer::Cancel;
}

void HeadlessPrompts::progress(int permille)
{
    if (!::isatty(STDERR_FILENO)) return;
    constexpr int kWidth = 40;
    int filled = permille * kWidth / 1000;
    // Redraws only when the filled count changes: permille 512 fills 20 of 40 cells and prints "
    // 51%".
    if (filled == shownPermille_) return;
    shownPermille_ = filled;
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = 0;
    std::fprintf(stderr, "\r[%s] %3d%%", bar, permille / 10);
    // A finished bar ends its line and resets the state, so the next bar or message starts on a
    // fresh line.
    if (permille >= 1000) {
        std::fputc('\n', stderr);
        shownPermille_ = -1;
    }
}

void HeadlessPrompts::pump_messages(int) {}

}  // namespace tk::platform
