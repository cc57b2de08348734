/*
 * Fills one output pin's record: it is cleared, marked active and stereo, given a long label, and
 * the first characters of that label are copied into the short label.
 */
#include "plugin/output_pins.h"

#include <cstdio>
#include <cstring>

namespace tk {

namespace {

constexpr int kShortLabelKept = 8;  // fills the field; the cleared record ends it

void pin_label(int index, bool monoPairNames, char* label, std::size_t size)
{
    // Example: index 3 gives "Keep 4" with monoPairNames, otherwise "Keep 2R" (odd index, 3 / 2 +
    // 1 = 2).
    if (monoPairNames)
        std::snprintf(label, size, index < 2 ? "Main %i" : "Keep %i", index + 1);
    else if (index < 2)
        std::snprintf(label, size, index == 0 ? "Main" : "MainR");
    else
        std::snprintf(label, size, index % 2 == 0 ? "Keep %i" : "Keep %iR", index / 2 + 1);
}

}  // namespace

void describe_output_pin(int index, bool monoPairNames, vst::VstPinProperties& pin)
{
    std::memset(&pin, 0, sizeof pin);
    pin.flags = vst::kVstPinIsActive | vst::kVstPinIsStereo;
    pin_label(index, monoPairNames, pin.label, sizeof pin.label);
    std::memcpy(pin.shortLabel, pin.label, strnlen(pin.label, kShortLabelKept));
}

}  // namespace tk
