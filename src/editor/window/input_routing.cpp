/*
 * Decides, for keys, button presses and the wheel, whether the window's own event or the host's
 * call handles an input, keeping the last source in a variable the caller owns. A window event
 * claims the source only when it was not Host. A host call always sets Host, and is refused only
 * when the last source was Window, because that key was already handled. No function here moves
 * the source back from Host, so after the first host call the window's key and wheel events are
 * refused.
 */
#include "editor/window/input_routing.h"

#include "platform/ui/window.h"

namespace tk::editor {

bool window_takes_key(InputSource& lastSource, const KeyOptions& options, int virtualKey)
{
    if (options.KeyCommandsOff || lastSource == InputSource::Host || options.Capture == CaptureMode::Host) return false;
    // Tab and Return go to the editor only when their mode option is on; when refused, the source
    // is left unchanged.
    if ((virtualKey == ui::vk::Tab && !options.TabMode) || (virtualKey == ui::vk::Return && !options.EnterMode))
        return false;
    lastSource = InputSource::Window;
    return true;
}

namespace {

// A result of 0 means the host key has no window counterpart. Tab and Return map only while their
// mode is on.
int window_code(const KeyOptions& options, vst::VstInt32 hostKey)
{
    switch (hostKey) {
    case vst::VKEY_TAB:
        return options.TabMode ? ui::vk::Tab : 0;
    case vst::VKEY_RETURN:
        return options.EnterMode ? ui::vk::Return : 0;
    case vst::VKEY_END:
        return ui::vk::End;
    case vst::VKEY_HOME:
        return ui::vk::Home;
    case vst::VKEY_LEFT:
        return ui::vk::Left;
    case vst::VKEY_UP:
        return ui::vk::Up;
    case vst::VKEY_RIGHT:
        return ui::vk::Right;
    case vst::VKEY_DOWN:
        return ui::vk::Down;
    case vst::VKEY_PAGEUP:
        return ui::vk::Prior;
    case vst::VKEY_PAGEDOWN:
        return ui::vk::Next;
    case vst::VKEY_ADD:
        return ui::vk::Add;
    case vst::VKEY_SUBTRACT:
        return ui::vk::Subtract;
    default:
        return 0;
    }
}

// The host became the source; a key that arrives while the window was the source
// was already handled through the window.
bool host_may_deliver(InputSource& lastSource, const KeyOptions& options)
{
    if (options.KeyCommandsOff || options.Capture == CaptureMode::Windows) return false;
    InputSource before = lastSource;
    lastSource = InputSource::Host;
    return before != InputSource::Window;
}

}  // namespace

int host_key_down(InputSource& lastSource, const KeyOptions& options, vst::VstInt32 hostKey)
{
    if (!host_may_deliver(lastSource, options)) return 0;
    return window_code(options, hostKey);
}

int host_key_up(InputSource& lastSource, const KeyOptions& options, vst::VstInt32 hostKey)
{
    if (!host_may_deliver(lastSource, options)) return 0;
    // A release of any other key still makes the host the source, even though it yields 0.
    return hostKey == vst::VKEY_ADD || hostKey == vst::VKEY_SUBTRACT ? window_code(options, hostKey) : 0;
}

bool press_takes_focus(InputSource& lastSource, const KeyOptions& options)
{
    if (options.KeyCommandsOff || lastSource == InputSource::Host) return false;
    lastSource = InputSource::Window;
    // With capture set to Host, the source still becomes Window, but the press does not take the
    // focus.
    return options.Capture != CaptureMode::Host;
}

bool window_takes_wheel(InputSource& lastWheelSource, bool wheelOff, CaptureMode capture)
{
    if (wheelOff || lastWheelSource == InputSource::Host || capture == CaptureMode::Host) return false;
    lastWheelSource = InputSource::Window;
    return true;
}

bool host_takes_wheel(InputSource& lastWheelSource, bool wheelOff, CaptureMode capture)
{
    if (wheelOff || capture == CaptureMode::Windows) return false;
    InputSource before = lastWheelSource;
    lastWheelSource = InputSource::Host;
    return before != InputSource::Window;
}

}  // namespace tk::editor
