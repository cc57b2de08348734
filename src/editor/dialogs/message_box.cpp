/*
 * Builds and runs a modal message box sized to its text, with one label per line and OK, or Yes
 * and No, centred below. Returns the answer the pressed button set, or the default if the window
 * closes another way.
 */
#include <algorithm>
#include <vector>

#include "editor/dialogs/dialog_window.h"
#include "editor/dialogs/editor_dialogs.h"
#include "editor/window/editor_fonts.h"

namespace tk::editor {

namespace {

// Splits on '\n' and drops '\r'. A trailing newline adds no empty last line, and empty text still
// gives one empty line: "a\r\nb\n" gives ["a", "b"].
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\r') continue;
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
            continue;
        }
        line += c;
    }
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

platform::PromptAnswer run_message_box(const std::string& caption, const std::string& text, platform::MessageKind kind,
                                       const std::function<void()>& idle, unsigned long owner)
{
    using platform::PromptAnswer;
    bool question = kind == platform::MessageKind::Question;
    std::vector<std::string> lines = lines_of(text);
    const ui::Font& font = editor_font(EditorFont::TahomaBold11);
    int width = 260;
    // At least 260 wide, or the widest line as measured in the bold font plus 60 for the margins.
    for (const std::string& line : lines) width = std::max(width, font.text_width(line) + 60);
    int lineHeight = font.height() + 3;
    // The extra 80 pixels hold the top margin and the button row, which sits 40 above the bottom.
    int height = static_cast<int>(lines.size()) * lineHeight + 80;
    DialogWindow dialog(caption, width, height, owner);
    for (std::size_t i = 0; i < lines.size(); ++i)
        dialog.add<DialogLabel>(ui::Rect{30, 20 + static_cast<int>(i) * lineHeight, width - 40, lineHeight}, lines[i]);
    // Closing without a button, such as by Escape, leaves this default.
    PromptAnswer answer = question ? PromptAnswer::No : PromptAnswer::Cancel;
    int buttonsY = height - 40;
    auto button = [&](int x, const char* label, PromptAnswer value) {
        // The dialog and the answer are captured by reference, which holds because run returns
        // before either goes out of scope.
        dialog.add<DialogButton>(ui::Rect{x, buttonsY, 80, 25}, label, [&dialog, &answer, value] {
            answer = value;
            dialog.close();
        });
    };
    if (question) {
        button(width / 2 - 85, "Yes", PromptAnswer::Yes);
        button(width / 2 + 5, "No", PromptAnswer::No);
    } else {
        button(width / 2 - 40, "OK", PromptAnswer::Ok);
    }
    dialog.run(idle);
    return answer;
}

}  // namespace tk::editor
