/*
 * Checks that the settings text built from the four owners in Owners reads back to the same text.
 * It also checks that reading copes with odd, out-of-range and damaged input, that outputs fixed
 * by the module are skipped both ways, and that settings files are placed by the environment and
 * the module's folder. Owners::all() hands one pointer to each owner to settings_text,
 * apply_settings_text, write_settings and read_settings. set_every_value fills the owners so that
 * a round trip touches every key.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "engine/engine_state.h"
#include "persistence/multi_document.h"
#include "persistence/multi_fixtures.h"
#include "persistence/settings_file.h"

namespace tk {
namespace {

using namespace std::string_view_literals;

// Each test builds fresh owners with their defaults. The SettingsOwners from all() holds pointers
// into this struct, so it must not outlive it.
struct Owners {
    MultiDocument document;
    EngineState engine;
    EditorSettings editor;
    GlobalSettings globals;
    SettingsOwners all() { return {&document, &engine, &editor, &globals}; }
};

// Puts a known value into every key. Several differ from the defaults, for example EditorWidth
// 1200 against the 900 the damaged-file case keeps, so a key that is lost on reading shows up as
// changed text.
void set_every_value(Owners& o)
{
    EditorSettings& e = o.editor;
    e.BrowserRootDir = "/music/libraries";
    e.BrowserBig = 0;
    e.LastInstrumentDir = "/music/last";
    e.ShowStatusBar = e.ShowBrowserBackgroundLines = e.ShowKeyboard = e.ShowKeyboardZones = 0;
    e.ShowTransparentKnobs = e.RedMute = e.UseEnterMode = e.UseTabKeyMode = 0;
    e.EditorWidth = 1200;
    e.EditorHeight = 700;
    e.ShowHiddenDirs = e.ShowSystemDirs = e.UseKeyCommandsOff = e.UseMouseWheelOff = 1;
    e.UseKeyMouseMode = 3;
    e.MiddleC = 2;
    // The six values match the fontDir keys checked below: name, size -13, weight 700, italic 1
    // and colour 0x00ff8800. The final 1 is what DirFont.Chosen reads back. FileFont is left
    // unchosen, so no fontFile key is written at all.
    e.DirFont = {"DejaVu Sans", -13, 700, 1, 0x00ff8800u, 1};
    e.InstrFont = {"Liberation Mono", 12, 400, 0, 0x12345678u, 1};
    // Each array entry becomes its own indexed key, here BrowserExtFilter[0] and
    // BrowserExtFilter[31].
    e.BrowserExtFilter[0] = e.BrowserExtFilter[31] = 0;
    o.document.LastMultiDir = "/music/multis/";
    o.document.IgnoreVstId = 1;
    o.document.MouseWheelSpeed = 101;
    // The -300 here is the only such value, and it is written as color.Saturation=-300.
    o.globals = {12.0f, -300.0f, 45.0f, -7, 1, 4};
    EngineState& g = o.engine;
    g.StereoOutputs = g.LastOutputPair = 7;
    g.StreamingSize = 65536;
    g.StreamingPreloadTime = 250;
    g.ShowOutputsAsMonoPair = 1;
    // Set through set_master_level rather than the field itself. When -12 dB is read back,
    // MasterGain comes with it as 0.25 (see MasterLevelHundredths).
    set_master_level(g, -12.5f);
    g.HQResampling = 1;
    g.ReceiveProgramChanges = g.GeneralMidiLoad = 1;
    g.VelocitySensitivity = 2000;
    g.PolyphonyLimiter = 128;
    g.ClearBeforePatchLoad = 0;
    g.ClearBeforeSampleLoad = 1;
    g.SmoothVolumeController = 100;
    g.SmoothCrossfadeController = 400;
    // Written as MidiFilter[1] and MidiFilter[127]. On reading, the engine's MidiFilter takes the
    // same values.
    g.MidiFilterDefault[1] = 1;
    g.MidiFilterDefault[127] = 3;
}

TEST(SettingsFile, EveryKeyRoundTrips)
{
    Owners written;
    set_every_value(written);
    // Lines end in CRLF. Keys from different owners are interleaved, so the order is fixed by the
    // writer and not grouped by owner.
    const std::string text = settings_text(written.all());
    EXPECT_TRUE(text.starts_with("BrowserRootDir=/music/libraries\r\nBrowserBig=0\r\nLastMultiDir=/music/multis/\r\n"));
    EXPECT_NE(text.find("color.Saturation=-300\r\n"), std::string::npos);
    EXPECT_NE(text.find("fontDirName=DejaVu Sans\r\nfontDirSize=-13\r\nfontDirWeight=700\r\nfontDirItalic=1\r\n"
                        "fontDirColor=0x00ff8800\r\nfontInstrName="),
              std::string::npos);
    EXPECT_EQ(text.find("fontFile"), std::string::npos);  // never chosen
    EXPECT_NE(text.find("ClearBeforePatchLoad=0\r\nClearBeforeSampleLoad=1\r\n"), std::string::npos);
    EXPECT_NE(text.find("BrowserExtFilter[0]=0\r\nBrowserExtFilter[31]=0\r\nMidiFilter[1]=1\r\nMidiFilter[127]=3\r\n"),
              std::string::npos);

    Owners read;
    apply_settings_text(read.all(), text);
    // The strongest check: re-writing what was read gives identical text, so every written key is
    // also read.
    EXPECT_EQ(settings_text(read.all()), text);
    EXPECT_EQ(read.engine.LastOutputPair, 7);
    EXPECT_EQ(read.engine.StreamingSize, 65536);
    EXPECT_FLOAT_EQ(read.engine.MasterLevel, -12.5f);
    EXPECT_EQ(read.engine.MidiFilter[127], 3);  // the default filter is also the multi's
    EXPECT_EQ(read.editor.DirFont.Chosen, 1);
}

struct EdgeCase {
    const char* Name;
    std::string_view Text;
    std::function<void(Owners&)> Check;
};

class SettingsEdgeCases : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(SettingsEdgeCases, ReadsAsDocumented)
{
    Owners o;
    // Each case applies its text to fresh default owners and leaves the judging to its Check
    // lambda.
    apply_settings_text(o.all(), GetParam().Text);
    GetParam().Check(o);
}

// StreamingSize is read in KiB. 100 becomes 102400 bytes, 600 is held at 524288 (512 KiB), and 0
// falls back to 32768. The StreamingSize100 text has no line ending, so an unterminated last line
// is still read.
INSTANTIATE_TEST_SUITE_P(
    Examples, SettingsEdgeCases,
    ::testing::Values(
        EdgeCase{"StreamingSizeZero", "StreamingSize=0\r\n",
                 [](Owners& o) { EXPECT_EQ(o.engine.StreamingSize, 32768); }},
        EdgeCase{"StreamingSize100", "StreamingSize=100", [](Owners& o) { EXPECT_EQ(o.engine.StreamingSize, 102400); }},
        EdgeCase{"StreamingSizeLimited", "StreamingSize=600",
                 [](Owners& o) { EXPECT_EQ(o.engine.StreamingSize, 524288); }},
        EdgeCase{"MasterLevelHundredths", "MasterLeveldB=-1200\r\n",
                 [](Owners& o) {
                     // MasterLeveldB is in hundredths of a dB, so -1200 gives -12.0 dB. The gain
                     // that comes with it is 0.25.
                     EXPECT_FLOAT_EQ(o.engine.MasterLevel, -12.0f);
                     EXPECT_FLOAT_EQ(o.engine.MasterGain, 0.25f);
                 }},
        EdgeCase{"EditorSizeLimits", "keWidth=100\r\nkeHeight=9999\r\n",
                 [](Owners& o) {
                     // Width 100 is raised to 822 and height 9999 is cut to 5000. The non-numeric
                     // width in the next case also ends at 822, not the 900 default, so it is not
                     // treated like a missing key.
                     EXPECT_EQ(o.editor.EditorWidth, 822);
                     EXPECT_EQ(o.editor.EditorHeight, 5000);
                 }},
        EdgeCase{"NonNumericWidth", "keWidth=wide\r\n", [](Owners& o) { EXPECT_EQ(o.editor.EditorWidth, 822); }},
        EdgeCase{"ColoursHexOrDecimal",
                 "fontDirName=Serif\r\nfontDirColor=0xFf10\r\nfontFileColor=4096\r\nfontInstrColor=0xg1\r\n",
                 [](Owners& o) {
                     // 0xFf10 is read as hex in either letter case, and 4096 as decimal. 0xg1 has
                     // no valid hex digit and gives 0. Only DirFont got a name, and a colour alone
                     // does not mark FileFont as chosen.
                     EXPECT_EQ(o.editor.DirFont.Color, 0xff10u);
                     EXPECT_EQ(o.editor.FileFont.Color, 4096u);
                     EXPECT_EQ(o.editor.InstrFont.Color, 0u);
                     EXPECT_EQ(o.editor.DirFont.Chosen, 1);
                     EXPECT_EQ(o.editor.FileFont.Chosen, 0);
                 }},
        EdgeCase{"AnyCaseAnywhereInALine", "   junk multiprocessing=  4  \r\nrandom text SHOWKEYBOARD=0",
                 [](Owners& o) {
                     // Keys match in any letter case and anywhere in a line, even after junk text.
                     // Spaces around the value are ignored.
                     EXPECT_EQ(o.globals.Multiprocessing, 4);
                     EXPECT_EQ(o.editor.ShowKeyboard, 0);
                 }},
        EdgeCase{"DamagedFileKeepsWhatIsReadable",
                 "BrowserBig=0\r\n\x01\xff\xfe garbage \x00 more\r\nRedMute=banana\r\nMiddleC=2\r\nfontDirName=\r\n"
                 "BrowserRootDir=\r\nfontDirItalic=511\r\nUseKeyMouseMode=0"sv,
                 [](Owners& o) {
                     // Binary bytes and an embedded zero do not stop the reader; the sv literal
                     // keeps the zero inside the text. Keys after them, such as MiddleC, are still
                     // read.
                     EXPECT_EQ(o.editor.BrowserBig, 0);
                     // A non-numeric RedMute reads as 0.
                     EXPECT_EQ(o.editor.RedMute, 0);
                     EXPECT_EQ(o.editor.MiddleC, 2);
                     EXPECT_EQ(o.editor.DirFont.Name, "Tahoma");  // an empty name is ignored
                     EXPECT_EQ(o.editor.DirFont.Chosen, 0);
                     // An italic value of 511 is kept within a byte and reads back as 0xFF.
                     EXPECT_EQ(o.editor.DirFont.Italic, 0xFF);
                     // UseKeyMouseMode=0 is raised to 1.
                     EXPECT_EQ(o.editor.UseKeyMouseMode, 1);
                     EXPECT_EQ(o.editor.EditorWidth, 900);  // missing: default kept
                 }}),
    [](const ::testing::TestParamInfo<EdgeCase>& c) { return c.param.Name; });

// A non-zero VariantOutputs makes StereoOutputs neither read from nor written to the text.
// LastOutputPair keeps 3 after StereoOutputs=12 is applied.
TEST(SettingsFile, OutputsFixedByTheModuleNameAreNeitherReadNorWritten)
{
    Owners o;
    o.engine.VariantOutputs = 3;
    o.engine.StereoOutputs = o.engine.LastOutputPair = 3;
    apply_settings_text(o.all(), "StereoOutputs=12\r\n");
    EXPECT_EQ(o.engine.LastOutputPair, 3);
    EXPECT_EQ(settings_text(o.all()).find("StereoOutputs="), std::string::npos);
}

TEST(SettingsFile, WrittenWholeToTheConfigFolderAndReadBack)
{
    // TONEKEEPER_CONFIG_DIR picks the folder. The file is named after the module file with .ini in
    // place of .so.
    test::AudioScratchDir dir("settings_file");
    const std::string folder = (dir / "config").string();
    ::setenv("TONEKEEPER_CONFIG_DIR", folder.c_str(), 1);
    Owners written;
    written.document.ModulePath = "/usr/lib/vst/Tonekeeper8stereo.so";
    EXPECT_EQ(settings_file_path(written.document.ModulePath), dir / "config" / "Tonekeeper8stereo.ini");
    set_every_value(written);
    ASSERT_TRUE(write_settings(written.all()));
    // A second write with a changed width must replace the file, which the read below confirms
    // with 1000.
    written.editor.EditorWidth = 1000;
    ASSERT_TRUE(write_settings(written.all()));

    Owners read;
    read.document.ModulePath = written.document.ModulePath;
    read_settings(read.all());
    EXPECT_EQ(read.editor.EditorWidth, 1000);
    EXPECT_EQ(settings_text(read.all()), settings_text(written.all()));
    ::unsetenv("TONEKEEPER_CONFIG_DIR");

    // Without TONEKEEPER_CONFIG_DIR and with an existing module folder, the .ini sits beside the
    // module.
    std::filesystem::create_directories(dir / "module");
    EXPECT_EQ(settings_file_path((dir / "module" / "tk.so").string()), dir / "module" / "tk.ini");
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    // When the module's folder does not exist, the file goes to a tonekeeper folder under
    // XDG_CONFIG_HOME.
    EXPECT_EQ(settings_file_path("/no such folder/tk.so"), dir / "config" / "tonekeeper" / "tk.ini");
}

}  // namespace
}  // namespace tk
