// Keys as the standalone host hands them to the plug-in's editor.
#include <gtest/gtest.h>

#include "platform/vst/vst_abi.h"
#include "standalone/host_keys.h"

namespace tk {
namespace {

TEST(HostKeys, LettersTravelAsCharactersAndOtherKeysAsTheirVstCodes)
{
    struct Case {
        int WindowsKey;
        int Character;
        int Code;
    };
    const Case cases[] = {
        {'A', 'a', 0},  // letters: lower case, no code
        {'Z', 'z', 0},
        {'5', '5', 0},  // digits are not in the table
        {0x08, 0x08, vst::VKEY_BACK},
        {0x0D, 0x0D, vst::VKEY_RETURN},
        {0x21, 0x21, vst::VKEY_PAGEUP},
        {0x22, 0x22, vst::VKEY_PAGEDOWN},
        {0x2E, 0x2E, vst::VKEY_DELETE},
        {0x60, 0x60, vst::VKEY_NUMPAD0},
        {0x69, 0x69, vst::VKEY_NUMPAD9},
        {0x6B, 0x6B, vst::VKEY_ADD},
        {0x70, 0x70, vst::VKEY_F1},
        {0x7B, 0x7B, vst::VKEY_F12},
        {0x12, 0x12, vst::VKEY_ALT},
        {0xBB, 0xBB, vst::VKEY_EQUALS},
        {0xBA, 0xBA, 0},  // a key the table lacks
    };
    for (const Case& c : cases) {
        const HostKey key = host_key(c.WindowsKey, {});
        EXPECT_EQ(key.Character, c.Character) << c.WindowsKey;
        EXPECT_EQ(key.Code, c.Code) << c.WindowsKey;
        EXPECT_EQ(key.Modifiers, 0.0f);
    }
}

TEST(HostKeys, ModifierBitsAreShiftOneAltTwoControlEight)
{
    EXPECT_EQ(host_key('A', {.Shift = true}).Modifiers, 1.0f);
    EXPECT_EQ(host_key('A', {.Alt = true}).Modifiers, 2.0f);
    EXPECT_EQ(host_key('A', {.Control = true}).Modifiers, 8.0f);
    EXPECT_EQ(host_key(0x26, {.Shift = true, .Control = true, .Alt = true}).Modifiers, 11.0f);
}

}  // namespace
}  // namespace tk
