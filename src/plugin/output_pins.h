#pragma once

#include "platform/vst/vst_abi.h"

namespace tk {

// Describes output pin `index` (0-based) as a stereo pin named after its output pair,
// or, with `monoPairNames`, numbered one by one. The record is cleared first.
void describe_output_pin(int index, bool monoPairNames, vst::VstPinProperties& pin);

}  // namespace tk
