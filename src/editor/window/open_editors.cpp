/*
 * Keeps a process-wide list of pointers to open editors, created on first use. Adding the same
 * pointer twice keeps one entry.
 */
#include "editor/window/open_editors.h"

#include <algorithm>
#include <vector>

namespace tk::editor {

namespace {

std::vector<EditorWindow*>& open_editors()
{
    static std::vector<EditorWindow*> editors;
    return editors;
}

}  // namespace

void add_open_editor(EditorWindow* editor)
{
    auto& editors = open_editors();
    if (std::find(editors.begin(), editors.end(), editor) == editors.end()) editors.push_back(editor);
}

void remove_open_editor(EditorWindow* editor) { std::erase(open_editors(), editor); }

int open_editor_count() { return static_cast<int>(open_editors().size()); }

void for_each_open_editor(const std::function<void(EditorWindow&)>& action)
{
    // The loop runs over a copy, so an action may add or remove editors without disturbing it.
    for (EditorWindow* editor : std::vector<EditorWindow*>(open_editors())) action(*editor);
}

}  // namespace tk::editor
