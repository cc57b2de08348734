/*
 * Reads and writes a module's settings file as key=value lines. One walk, visit_settings, names
 * every key in file order with its owner, range and write rule. settings_text runs it with a
 * writing SettingsPass to build the text, and apply_settings_text runs it with a reading one over
 * a SettingsText. A key whose owner in SettingsOwners is null gets a null pointer and is skipped
 * both ways. read_settings and write_settings find the file through settings_file_path and need
 * owners.Document for its ModulePath.
 */
#include "persistence/settings_file.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/engine_state.h"
#include "persistence/multi_document.h"
#include "persistence/settings_values.h"
#include "platform/files/byte_source.h"
#include "platform/files/output_file.h"
#include "platform/text/text.h"

namespace tk {

namespace {

namespace fs = std::filesystem;

// Passed as min and max, these read an integer across the whole int range without limiting it.
constexpr int kAnyLow = std::numeric_limits<int>::min();
constexpr int kAnyHigh = std::numeric_limits<int>::max();
constexpr std::size_t kPathLimit = 2048;
constexpr std::size_t kFontNameLimit = 31;
// A settings file is a few kilobytes; a larger one is read only this far.
constexpr std::size_t kSettingsFileLimit = 1 << 20;

// One walk over the keys in file order, either reading them from a text or
// writing them, so that both always agree on keys, order and ranges. A null
// value belongs to an owner that is not there: its key is skipped.
class SettingsPass {
public:
    // Exactly one of in_ and out_ is set, and reading() tells the direction from in_.
    explicit SettingsPass(const SettingsText& in) : in_(&in) {}
    explicit SettingsPass(std::string& out) : out_(&out) {}
    bool reading() const { return in_ != nullptr; }

    // A value that reads empty is ignored when `keepOnEmpty`.
    void text(std::string_view key, std::string* value, std::size_t maxLength, bool keepOnEmpty = false)
    {
        if (!value) return;
        // When writing, the value goes out whole; maxLength and keepOnEmpty matter only when
        // reading.
        if (!reading()) return append_text_setting(*out_, key, *value);
        // Reading starts from the current value, so a missing key changes nothing. With
        // keepOnEmpty, a bare "BrowserRootDir=" also keeps the current value.
        std::string read = *value;
        read_text_setting(*in_, key, maxLength, read);
        if (!read.empty() || !keepOnEmpty) *value = read;
    }
    // Written only when `written`.
    void integer(std::string_view key, int* value, int min, int max, bool written = true)
    {
        if (!value) return;
        if (reading())
            read_int_setting(*in_, key, min, max, *value);
        else if (written)
            append_int_setting(*out_, key, *value);
    }
    // Kept as a float, written rounded.
    void rounded_float(std::string_view key, float* value, float min, float max)
    {
        if (!value) return;
        // The read keeps the fraction within min..max, but the write rounds it, so 12.5 is stored
        // as "13" and -12.5 as "-13".
        if (reading())
            read_float_setting(*in_, key, min, max, *value);
        else
            append_int_setting(*out_, key, round_half_away(static_cast<double>(*value)));
    }
    void colour(std::string_view key, unsigned* value)
    {
        if (!value) return;
        if (reading())
            read_int_or_hex_setting(*in_, key, *value);
        else
            append_colour_setting(*out_, key, *value);
    }
    // Only valid while reading, since in_ is null on a writing pass.
    bool has(std::string_view key) const
    {
        std::string_view ignored;
        return in_->find(key, ignored);
    }

private:
    const SettingsText* in_ = nullptr;
    std::string* out_ = nullptr;
};

// A font is saved once chosen; a name found in the file makes it chosen.
void visit_font(SettingsPass& pass, const std::string& group, FontSetting& font)
{
    // An unchosen font writes none of its keys, so on the next read it keeps the defaults from
    // EditorSettings.
    if (!pass.reading() && !font.Chosen) return;
    // Reading starts from an empty name, so only a non-empty name in the file replaces Name and
    // sets Chosen. Size, weight, italic and colour are read even when no name is found.
    std::string name = pass.reading() ? std::string() : font.Name;
    pass.text("font" + group + "Name=", &name, kFontNameLimit);
    if (pass.reading() && !name.empty()) {
        font.Name = name;
        font.Chosen = 1;
    }
    pass.integer("font" + group + "Size=", &font.Size, kAnyLow, kAnyHigh);
    pass.integer("font" + group + "Weight=", &font.Weight, kAnyLow, kAnyHigh);
    pass.integer("font" + group + "Italic=", &font.Italic, kAnyLow, kAnyHigh);
    // Only the low byte of the read value is kept, so 257 becomes 1.
    if (pass.reading()) font.Italic &= 0xFF;
    pass.colour("font" + group + "Color=", &font.Color);
}

void visit_engine_outputs(SettingsPass& pass, EngineState* engine)
{
    if (!engine) return;
    // While either variant flag is set, StereoOutputs is neither read nor written.
    if (!engine->VariantOutputs && !engine->VariantSingleOutput) {
        pass.integer("StereoOutputs=", &engine->StereoOutputs, 0, 19);
        if (pass.reading()) engine->LastOutputPair = engine->StereoOutputs;
    }
    // The file holds kilobytes, rounded down: 65536 bytes are written as 64, and 1500 bytes as 1.
    int kilobytes = engine->StreamingSize / 1024;
    pass.integer("StreamingSize=", &kilobytes, 0, 512);
    // Without has(), a missing key would write back the truncated kilobyte value. A stored 0
    // selects 32768 bytes, and 512 gives 524288.
    if (pass.reading() && pass.has("StreamingSize=")) engine->StreamingSize = kilobytes < 1 ? 32768 : kilobytes * 1024;
    pass.integer("StreamingPreloadTime=", &engine->StreamingPreloadTime, 0, 1000000);
}

void visit_engine_sound(SettingsPass& pass, EngineState* engine)
{
    if (!engine) return;
    // The level is stored in hundredths, so -6.5 is kept as -650. When the key is missing,
    // set_master_level still runs with the current level rounded to hundredths.
    int hundredths = round_half_away(static_cast<double>(engine->MasterLevel) * 100.0);
    pass.integer("MasterLeveldB=", &hundredths, -9600, 9600);
    if (pass.reading()) set_master_level(*engine, static_cast<float>(hundredths) / 100.0f);
    pass.integer("HQResamplingMode=", &engine->HQResampling, 0, 2);
    pass.integer("ReceiveProgramChanges=", &engine->ReceiveProgramChanges, 0, 1);
    pass.integer("GeneralMidiLoad=", &engine->GeneralMidiLoad, 0, 1);
    pass.integer("VelocitySensitivity=", &engine->VelocitySensitivity, 0, 6000);
    pass.integer("PolyphonyLimiter=", &engine->PolyphonyLimiter, 0, 256);
    // Each is written only while away from its default, so either state survives.
    pass.integer("ClearBeforePatchLoad=", &engine->ClearBeforePatchLoad, 0, 1, engine->ClearBeforePatchLoad == 0);
    pass.integer("ClearBeforeSampleLoad=", &engine->ClearBeforeSampleLoad, 0, 1, engine->ClearBeforeSampleLoad != 0);
    pass.integer("SmoothVolumeController=", &engine->SmoothVolumeController, 0, 500);
    pass.integer("SmoothCrossfadeController=", &engine->SmoothCrossfadeController, 0, 500);
}

void visit_filters(SettingsPass& pass, const SettingsOwners& owners)
{
    if (EditorSettings* editor = owners.Editor) {
        for (int i = 0; i < kBrowserExtFilterCount; ++i) {
            int& on = editor->BrowserExtFilter[i];
            // Only a switched-off entry (0) is written. A missing key leaves whatever the flag
            // holds.
            pass.integer("BrowserExtFilter[" + std::to_string(i) + "]=", &on, 0, 1, on == 0);
        }
    }
    if (EngineState* engine = owners.Engine) {
        for (int i = 0; i < 128; ++i) {
            int& value = engine->MidiFilterDefault[i];
            // Nonzero entries are written, unlimited. On reading, each of the 128 working
            // MidiFilter entries is copied from its default, including those whose key is missing.
            pass.integer("MidiFilter[" + std::to_string(i) + "]=", &value, kAnyLow, kAnyHigh, value != 0);
            if (pass.reading()) engine->MidiFilter[i] = value;
        }
    }
}

void visit_settings(SettingsPass& pass, const SettingsOwners& o)
{
    // Each lambda turns a member pointer into a pointer inside its owner, or null when that owner
    // is absent, and SettingsPass then skips the key.
    auto ed = [&o](auto member) { return o.Editor ? &(o.Editor->*member) : nullptr; };
    auto doc = [&o](auto member) { return o.Document ? &(o.Document->*member) : nullptr; };
    auto global = [&o](auto member) { return o.Globals ? &(o.Globals->*member) : nullptr; };
    using E = EditorSettings;

    pass.text("BrowserRootDir=", ed(&E::BrowserRootDir), kPathLimit, true);
    pass.integer("BrowserBig=", ed(&E::BrowserBig), 0, 1);
    pass.text("LastMultiDir=", doc(&MultiDocument::LastMultiDir), kPathLimit);
    pass.text("LastInstrumentDir=", ed(&E::LastInstrumentDir), kPathLimit);
    visit_engine_outputs(pass, o.Engine);
    pass.rounded_float("color.Hue=", global(&GlobalSettings::ColorHue), -255, 255);
    pass.rounded_float("color.Saturation=", global(&GlobalSettings::ColorSaturation), -999, 999);
    pass.rounded_float("color.Luminance=", global(&GlobalSettings::ColorLuminance), -999, 999);
    pass.integer("color.Lightness=", global(&GlobalSettings::ColorLightness), -255, 255);
    pass.integer("showRAMmode=", global(&GlobalSettings::ShowRamMode), 0, 1);
    pass.integer("ShowOutputsAsMonoPair=", o.Engine ? &o.Engine->ShowOutputsAsMonoPair : nullptr, 0, 1);
    pass.integer("Multiprocessing=", global(&GlobalSettings::Multiprocessing), 0, 8);
    pass.integer("IgnoreVSTID=", doc(&MultiDocument::IgnoreVstId), 0, 1);
    pass.integer("ShowStatusBar=", ed(&E::ShowStatusBar), 0, 1);
    // The lower limits raise small stored sizes, so a width of 500 reads as 822.
    pass.integer("keWidth=", ed(&E::EditorWidth), 822, 5000);
    pass.integer("keHeight=", ed(&E::EditorHeight), 390, 5000);
    pass.integer("ShowBrowserBackgroundLines=", ed(&E::ShowBrowserBackgroundLines), 0, 1);
    pass.integer("ShowKeyboard=", ed(&E::ShowKeyboard), 0, 1);
    pass.integer("ShowKeyboardZones=", ed(&E::ShowKeyboardZones), 0, 1);
    pass.integer("ShowTransparentKnobs=", ed(&E::ShowTransparentKnobs), 0, 1);
    pass.integer("MouseWheelSpeed=", doc(&MultiDocument::MouseWheelSpeed), 0, 999);
    pass.integer("ShowHiddenDirs=", ed(&E::ShowHiddenDirs), 0, 1);
    pass.integer("ShowSystemDirs=", ed(&E::ShowSystemDirs), 0, 1);
    pass.integer("RedMute=", ed(&E::RedMute), 0, 1);
    pass.integer("UseKeyMouseMode=", ed(&E::UseKeyMouseMode), 1, 3);
    pass.integer("UseKeyCommandsOff=", ed(&E::UseKeyCommandsOff), 0, 1);
    pass.integer("UseMouseWheelOff=", ed(&E::UseMouseWheelOff), 0, 1);
    pass.integer("UseEnterMode=", ed(&E::UseEnterMode), 0, 1);
    pass.integer("UseTabKeyMode=", ed(&E::UseTabKeyMode), 0, 1);
    pass.integer("MiddleC=", ed(&E::MiddleC), 0, 2);
    visit_engine_sound(pass, o.Engine);
    if (o.Editor) {
        visit_font(pass, "Dir", o.Editor->DirFont);
        visit_font(pass, "File", o.Editor->FileFont);
        visit_font(pass, "Instr", o.Editor->InstrFont);
    }
    visit_filters(pass, o);
}

fs::path config_home()
{
    // Uses XDG_CONFIG_HOME when set and non-empty, otherwise $HOME/.config, otherwise the current
    // directory.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return xdg;
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".config";
    return ".";
}

}  // namespace

fs::path settings_file_path(const std::string& modulePath)
{
    const fs::path module(modulePath);
    std::string stem = module.stem().string();
    // The module's base name without its extension: "/opt/tk/libtonekeeper.so" gives
    // "libtonekeeper.ini". An empty stem falls back to "tonekeeper.ini".
    const std::string name = (stem.empty() ? std::string("tonekeeper") : stem) + ".ini";
    if (const char* dir = std::getenv("TONEKEEPER_CONFIG_DIR"); dir && *dir) return fs::path(dir) / name;
    const fs::path folder = module.parent_path();
    // A bare module file name has no parent folder and goes straight to the config home. A folder
    // the process cannot write to does the same.
    if (!folder.empty() && ::access(folder.c_str(), W_OK) == 0) return folder / name;
    return config_home() / "tonekeeper" / name;
}

std::string settings_text(const SettingsOwners& owners)
{
    std::string out;
    SettingsPass pass(out);
    visit_settings(pass, owners);
    return out;
}

void apply_settings_text(const SettingsOwners& owners, std::string_view text)
{
    SettingsText in(text);
    SettingsPass pass(in);
    visit_settings(pass, owners);
}

void read_settings(const SettingsOwners& owners)
{
    // Without a document there is no module path, so nothing is read.
    if (!owners.Document) return;
    // At most kSettingsFileLimit bytes of the file are parsed.
    apply_settings_text(owners,
                        platform::read_file_start(settings_file_path(owners.Document->ModulePath), kSettingsFileLimit));
}

bool write_settings(const SettingsOwners& owners)
{
    if (!owners.Document) return false;
    const fs::path path = settings_file_path(owners.Document->ModulePath);
    std::error_code ec;
    // Errors are left in `ec`. A folder that cannot be made shows up as the write below failing.
    fs::create_directories(path.parent_path(), ec);
    std::string problem;
    // The failure text in `problem` is dropped; only the result is returned.
    return platform::write_whole_file(path.string(), settings_text(owners), problem);
}

}  // namespace tk
