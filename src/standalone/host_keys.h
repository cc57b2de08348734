#pragma once

#include "platform/ui/window.h"

namespace tk {

// A key as the standalone host hands it to effEditKeyDown / effEditKeyUp.
struct HostKey {
    int Character = 0;  // index: a lower-case letter, else the key's Windows number
    int Code = 0;       // value: its VstVirtualKey, 0 when it has none
    float Modifiers = 0.0f;  // opt: VstModifierKey bits
};

// A letter passes as its lower-case character with code 0; any other key passes its
// Windows number with the VST code the table gives it (or 0).
HostKey host_key(int virtualKey, ui::Modifiers modifiers);

}  // namespace tk
