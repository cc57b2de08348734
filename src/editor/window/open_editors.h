#pragma once

#include <functional>

namespace tk::editor {

class EditorWindow;

// The editors whose window is open in this process, for changes every one of them must
// show (the colour adjustment). [user-interface thread]
void add_open_editor(EditorWindow* editor);
void remove_open_editor(EditorWindow* editor);
int open_editor_count();
void for_each_open_editor(const std::function<void(EditorWindow&)>& action);

}  // namespace tk::editor
