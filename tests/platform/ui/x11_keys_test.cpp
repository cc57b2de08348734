/*
 * Checks X11 key translation: symbols become virtual key codes, both cases of a letter sharing one
 * and keypad keys taking their navigation codes, unmapped symbols giving 0; typed text comes out
 * as UTF-8 without control characters.
 */
#include "platform/ui/x11_keys.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "platform/ui/window.h"

namespace tk::ui {
namespace {

// The keys a virtual display cannot easily type: the far F-keys, keypad navigation with
// Num Lock off, and symbols without a key number.
TEST(X11KeysTest, KeySymbolsMapToVirtualKeys)
{
    struct Case {
        unsigned long Symbol;
        int VirtualKey;
    };
    const Case cases[] = {
        {XK_q, 'Q'},
        {XK_Q, 'Q'},
        {XK_0, '0'},
        {XK_F1, vk::F1},
        {XK_F12, 0x7B},
        {XK_F24, 0x87},
        {XK_KP_Home, vk::Home},
        {XK_KP_Prior, vk::Prior},
        {XK_KP_Enter, vk::Return},
        {XK_ISO_Left_Tab, vk::Tab},
        {XK_Control_R, vk::Control},
        {XK_KP_Add, vk::Add},
        {XK_exclam, 0},
        {XK_adiaeresis, 0},
        {XK_Menu, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(virtual_key(c.Symbol), c.VirtualKey) << std::hex << c.Symbol;
}

TEST(X11KeysTest, TypedTextIsUtf8WithoutControlCharacters)
{
    EXPECT_EQ(typed_text("a", 1, XK_a), "a");
    EXPECT_EQ(typed_text("\xE4", 1, XK_adiaeresis), "\xC3\xA4") << "Latin-1 from XLookupString becomes UTF-8";
    EXPECT_EQ(typed_text("\r", 1, XK_Return), "");
    EXPECT_EQ(typed_text("\x7F", 1, XK_Delete), "");
    // With no bytes from the lookup, the text comes from the key symbol itself; F1 has none.
    EXPECT_EQ(typed_text("", 0, XK_EuroSign), "\xE2\x82\xAC");
    EXPECT_EQ(typed_text("", 0, 0x01000000 | 0x0161), "\xC5\xA1") << "a Unicode key symbol carries its code point";
    EXPECT_EQ(typed_text("", 0, XK_F1), "");
}

}  // namespace
}  // namespace tk::ui
