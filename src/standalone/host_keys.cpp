/*
 * Translates a key from the window layer, given as a Windows virtual-key number with modifier
 * flags, into the index, value and opt the host passes with effEditKeyDown and effEditKeyUp.
 * Letters pass as lower-case characters. Other keys are looked up in a fixed table for their VST
 * virtual-key code. Modifiers become a bit set carried as a float.
 */
#include "standalone/host_keys.h"

#include <algorithm>
#include <iterator>

#include "platform/vst/vst_abi.h"

namespace tk {
namespace {

struct KeyRow {
    int WindowsKey;
    int Code;
};

// Windows virtual-key numbers (as the window layer reports keys) and their VST codes.
constexpr KeyRow kKeys[] = {
    {0x08, vst::VKEY_BACK},    {0x09, vst::VKEY_TAB},       {0x0C, vst::VKEY_CLEAR},    {0x0D, vst::VKEY_RETURN},
    {0x13, vst::VKEY_PAUSE},   {0x1B, vst::VKEY_ESCAPE},    {0x20, vst::VKEY_SPACE},    {0x22, vst::VKEY_PAGEDOWN},
    {0x23, vst::VKEY_END},     {0x24, vst::VKEY_HOME},      {0x25, vst::VKEY_LEFT},     {0x26, vst::VKEY_UP},
    {0x27, vst::VKEY_RIGHT},   {0x28, vst::VKEY_DOWN},      {0x21, vst::VKEY_PAGEUP},   {0x29, vst::VKEY_SELECT},
    {0x2A, vst::VKEY_PRINT},   {0x2C, vst::VKEY_SNAPSHOT},  {0x2D, vst::VKEY_INSERT},   {0x2E, vst::VKEY_DELETE},
    {0x2F, vst::VKEY_HELP},    {0x60, vst::VKEY_NUMPAD0},   {0x61, vst::VKEY_NUMPAD1},  {0x62, vst::VKEY_NUMPAD2},
    {0x63, vst::VKEY_NUMPAD3}, {0x64, vst::VKEY_NUMPAD4},   {0x65, vst::VKEY_NUMPAD5},  {0x66, vst::VKEY_NUMPAD6},
    {0x67, vst::VKEY_NUMPAD7}, {0x68, vst::VKEY_NUMPAD8},   {0x69, vst::VKEY_NUMPAD9},  {0x6A, vst::VKEY_MULTIPLY},
    {0x6B, vst::VKEY_ADD},     {0x6C, vst::VKEY_SEPARATOR}, {0x6D, vst::VKEY_SUBTRACT}, {0x6E, vst::VKEY_DECIMAL},
    {0x6F, vst::VKEY_DIVIDE},  {0x70, vst::VKEY_F1},        {0x71, vst::VKEY_F2},       {0x72, vst::VKEY_F3},
    {0x73, vst::VKEY_F4},      {0x74, vst::VKEY_F5},        {0x75, vst::VKEY_F6},       {0x76, vst::VKEY_F7},
    {0x77, vst::VKEY_F8},      {0x78, vst::VKEY_F9},        {0x79, vst::VKEY_F10},      {0x7A, vst::VKEY_F11},
    {0x7B, vst::VKEY_F12},     {0x90, vst::VKEY_NUMLOCK},   {0x91, vst::VKEY_SCROLL},   {0x10, vst::VKEY_SHIFT},
    {0x11, vst::VKEY_CONTROL}, {0x12, vst::VKEY_ALT},       {0xBB, vst::VKEY_EQUALS},
};

int vst_code(int virtualKey)
{
    // A linear search over the table; a key not in it, such as a digit, gets code 0.
    const auto* row = std::find_if(std::begin(kKeys), std::end(kKeys),
                                   [virtualKey](const KeyRow& r) { return r.WindowsKey == virtualKey; });
    return row == std::end(kKeys) ? 0 : row->Code;
}

}  // namespace

HostKey host_key(int virtualKey, ui::Modifiers modifiers)
{
    HostKey key;
    const bool letter = virtualKey >= 'A' && virtualKey <= 'Z';
    // Example: 'A' (65) becomes 'a' (97) with code 0. A non-letter such as 0x25 keeps 0x25 as
    // Character and gets VKEY_LEFT as Code.
    key.Character = letter ? virtualKey - 'A' + 'a' : virtualKey;
    key.Code = letter ? 0 : vst_code(virtualKey);
    int bits = 0;
    if (modifiers.Shift) bits |= vst::MODIFIER_SHIFT;
    if (modifiers.Control) bits |= vst::MODIFIER_CONTROL;
    if (modifiers.Alt) bits |= vst::MODIFIER_ALTERNATE;
    // The bit set travels as a float because the opt field it fills is one.
    key.Modifiers = static_cast<float>(bits);
    return key;
}

}  // namespace tk
