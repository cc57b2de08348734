/*
 * Turns X11 key symbols into the Windows virtual-key numbers the handlers use, and turns
 * XLookupString's bytes into UTF-8 text. Letters, digits, keypad digits and function keys are
 * mapped by range arithmetic, and the other keys through a fixed table. Text keeps printable
 * Latin-1 bytes, or falls back to the code point a key symbol carries when the lookup gave no
 * bytes.
 */
#include "platform/ui/x11_keys.h"

#include <X11/keysym.h>

#include "platform/ui/window.h"

namespace tk::ui {
namespace {

struct KeyName {
    unsigned long Symbol;
    int VirtualKey;
};

// Keypad variants share the number of their main key, so handlers cannot tell them apart, and Alt
// becomes Menu.
constexpr KeyName kKeys[] = {
    {XK_BackSpace, vk::Back},    {XK_Tab, vk::Tab},         {XK_ISO_Left_Tab, vk::Tab},
    {XK_Return, vk::Return},     {XK_KP_Enter, vk::Return}, {XK_Escape, vk::Escape},
    {XK_space, vk::Space},       {XK_Prior, vk::Prior},     {XK_KP_Prior, vk::Prior},
    {XK_Next, vk::Next},         {XK_KP_Next, vk::Next},    {XK_End, vk::End},
    {XK_KP_End, vk::End},        {XK_Home, vk::Home},       {XK_KP_Home, vk::Home},
    {XK_Left, vk::Left},         {XK_KP_Left, vk::Left},    {XK_Up, vk::Up},
    {XK_KP_Up, vk::Up},          {XK_Right, vk::Right},     {XK_KP_Right, vk::Right},
    {XK_Down, vk::Down},         {XK_KP_Down, vk::Down},    {XK_Delete, vk::Delete},
    {XK_KP_Delete, vk::Delete},  {XK_KP_Add, vk::Add},      {XK_KP_Subtract, vk::Subtract},
    {XK_Shift_L, vk::Shift},     {XK_Shift_R, vk::Shift},   {XK_Control_L, vk::Control},
    {XK_Control_R, vk::Control},  {XK_Alt_L, vk::Menu},      {XK_Alt_R, vk::Menu},
    {XK_Clear, vk::Clear},       {XK_KP_Begin, vk::Clear},  {XK_Pause, vk::Pause},
    {XK_Select, vk::Select},     {XK_Print, vk::Snapshot},  {XK_Insert, vk::Insert},
    {XK_KP_Insert, vk::Insert},  {XK_Help, vk::Help},       {XK_KP_Multiply, vk::Multiply},
    {XK_KP_Separator, vk::Separator}, {XK_KP_Decimal, vk::Decimal}, {XK_KP_Divide, vk::Divide},
    {XK_Num_Lock, vk::NumLock},  {XK_Scroll_Lock, vk::Scroll}, {XK_equal, vk::OemPlus},
};

// Encodes one code point in one to four bytes by range. For example, 0xE9 is below 0x800 and
// becomes 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
void append_utf8(std::string& out, unsigned long code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

int virtual_key(unsigned long keySymbol)
{
    // Both cases give one number: XK_b and XK_B both yield 'B'.
    if (keySymbol >= XK_a && keySymbol <= XK_z) return static_cast<int>(keySymbol - XK_a) + 'A';
    if (keySymbol >= XK_A && keySymbol <= XK_Z) return static_cast<int>(keySymbol - XK_A) + 'A';
    if (keySymbol >= XK_0 && keySymbol <= XK_9) return static_cast<int>(keySymbol - XK_0) + '0';
    // For example, XK_KP_7 gives 0x60 + 7 = 0x67.
    if (keySymbol >= XK_KP_0 && keySymbol <= XK_KP_9) return static_cast<int>(keySymbol - XK_KP_0) + vk::Numpad0;
    // F1 to F24 are consecutive in X11, so F10 gives 0x70 + 9 = 0x79, which is vk::F10.
    if (keySymbol >= XK_F1 && keySymbol <= XK_F24) return static_cast<int>(keySymbol - XK_F1) + vk::F1;
    for (const KeyName& key : kKeys)
        if (key.Symbol == keySymbol) return key.VirtualKey;
    return 0;
}

std::string typed_text(const char* latin1, int length, unsigned long keySymbol)
{
    std::string text;
    for (int i = 0; i < length; ++i) {
        auto byte = static_cast<unsigned char>(latin1[i]);
        // A Latin-1 byte is its own code point, so it is encoded directly. Bytes below 0x20 and
        // 0x7F are dropped.
        if (byte >= 0x20 && byte != 0x7F) append_utf8(text, byte);
    }
    // Symbols beyond Latin-1 carry their code point; XLookupString gives no bytes for them.
    if (length == 0 && keySymbol == XK_EuroSign) append_utf8(text, 0x20AC);
    // X11 symbols with 0x01 in the top byte hold a code point in the low 24 bits, so 0x010003B1
    // gives 0x3B1. The range check leaves out control and ASCII code points.
    if (text.empty() && length == 0 && (keySymbol & 0xFF000000) == 0x01000000) {
        unsigned long code = keySymbol & 0x00FFFFFF;
        if (code >= 0xA0 && code <= 0x10FFFF) append_utf8(text, code);
    }
    return text;
}

}  // namespace tk::ui
