#pragma once

#include "platform/vst/vst_abi.h"

// Which path delivers a key: the window's own key events or the host's key calls. A key
// must never be handled twice, and hosts differ in which of the two they send.
namespace tk::editor {

enum class InputSource { None, Window, Host };

enum class CaptureMode { Autodetect = 1, Windows = 2, Host = 3 };

struct KeyOptions {
    bool KeyCommandsOff = false;
    CaptureMode Capture = CaptureMode::Autodetect;
    bool TabMode = true;
    bool EnterMode = true;
};

// A window key event: true when the editor handles it (the source becomes the window).
bool window_takes_key(InputSource& lastSource, const KeyOptions& options, int virtualKey);

// A host key call: the window key code to handle, or 0 when the call is not handled.
int host_key_down(InputSource& lastSource, const KeyOptions& options, vst::VstInt32 hostKey);
// Key releases from the host: only the numeric keypad's Add and Subtract.
int host_key_up(InputSource& lastSource, const KeyOptions& options, vst::VstInt32 hostKey);

// A button press: under these rules the window takes the keyboard focus.
bool press_takes_focus(InputSource& lastSource, const KeyOptions& options);

// The window wheel event scrolls unless the wheel is off or the host delivers it.
bool window_takes_wheel(InputSource& lastWheelSource, bool wheelOff, CaptureMode capture);
// The host's wheel notification scrolls unless the wheel is off, the window delivers
// wheel events, or it did so last time.
bool host_takes_wheel(InputSource& lastWheelSource, bool wheelOff, CaptureMode capture);

}  // namespace tk::editor
