#pragma once

#include <lv2/state/state.h>

namespace tk::lv2 {

// The state interface: the multi text of the VST chunk, its files portable through the
// host's path mapping.
const LV2_State_Interface& state_interface();

}  // namespace tk::lv2
