#include "module/lv2/lv2_ui.h"

#include <lv2/instance-access/instance-access.h>

#include <cstring>

#include "editor/window/editor_window.h"
#include "module/lv2/lv2_plugin.h"
#include "plugin/plugin_instance.h"

namespace tk::lv2 {

namespace {

// One open editor in a host's frame. [user-interface thread] Everything.
struct EditorUi {
    Lv2Plugin* Owner;
    editor::EditorWindow* Editor;
};

// Asks the host to fit its frame to the editor, as a VST host is asked after opening.
void report_size(editor::EditorWindow& editor, LV2UI_Resize* resize)
{
    vst::ERect* rect = nullptr;
    if (resize && editor.getRect(&rect) && rect)
        resize->ui_resize(resize->handle, rect->right - rect->left, rect->bottom - rect->top);
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function, LV2UI_Controller,
                         LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    const void* parent = feature(features, LV2_UI__parent);
    auto* owner = static_cast<Lv2Plugin*>(const_cast<void*>(feature(features, LV2_INSTANCE_ACCESS_URI)));
    auto* resize = static_cast<LV2UI_Resize*>(const_cast<void*>(feature(features, LV2_UI__resize)));
    if (!parent || !owner || !widget) return nullptr;
    try {
        auto* editor = dynamic_cast<editor::EditorWindow*>(owner->plugin().editor());
        if (!editor || !owner->attach_ui({resize})) return nullptr;
        vst::ERect* rect = nullptr;
        editor->getRect(&rect);  // hosts ask before opening; the editor reads its settings here
        if (!editor->open(const_cast<void*>(parent)) || !editor->window()) {
            owner->detach_ui();
            return nullptr;
        }
        report_size(*editor, resize);
        *widget = reinterpret_cast<LV2UI_Widget>(editor->window()->id());
        return new EditorUi{owner, editor};
    } catch (...) {
        owner->detach_ui();
        return nullptr;
    }
}

void cleanup(LV2UI_Handle handle)
{
    auto* ui = static_cast<EditorUi*>(handle);
    ui->Editor->close();
    ui->Owner->detach_ui();
    delete ui;
}

int idle(LV2UI_Handle handle)
{
    static_cast<EditorUi*>(handle)->Editor->idle();
    return 0;
}

// The host resized its frame: the editor takes the frame's size.
int resized(LV2UI_Feature_Handle handle, int, int)
{
    static_cast<EditorUi*>(handle)->Editor->fit_parent();
    return 0;
}

const void* extension_data(const char* uri)
{
    static const LV2UI_Idle_Interface idleInterface{idle};
    static const LV2UI_Resize resizeInterface{nullptr, resized};
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &idleInterface;
    if (std::strcmp(uri, LV2_UI__resize) == 0) return &resizeInterface;
    return nullptr;
}

}  // namespace

const LV2UI_Descriptor& ui_descriptor()
{
    static const LV2UI_Descriptor descriptor{TK_LV2_URI "/editor", instantiate, cleanup, nullptr, extension_data};
    return descriptor;
}

}  // namespace tk::lv2
