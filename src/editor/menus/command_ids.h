#pragma once

namespace tk::editor {

// Every editor command by name. The numbers are the ones settings, hosts and users have
// always seen; a name ending in "First" opens a run of numbered commands (its count is
// in the command table).
enum class CommandId : int {
    None = 0,
    ChannelFirst = 161,  // 16 MIDI channels
    SaveMultiAs = 181,
    OpenMulti = 182,
    ResetMulti = 183,
    ArchiveMulti = 184,
    ResetSetup = 185,
    ResetPart = 186,
    OutputFirst = 200,  // 20 output pairs
    LinkFirst = 221,    // 16 parts
    LoadInstrument = 237,
    UnloadInstrument = 238,
    ExportInstrument = 239,
    QualityNormal = 245,
    QualityHigh = 246,
    QualityMedium = 247,
    StereoOutputsFirst = 250,  // 20 counts
    PreloadFirst = 311,        // kPreloadTimes
    GeneralMidiAutoload = 350,
    CustomColours = 351,
    ReceiveProgramChanges = 352,
    PolyphonyLimiter = 354,
    MasterLevelFirst = 370,  // kMasterLevels
    ReloadSamples = 521,
    FileFilterFirst = 550,   // the browser's 12 filters
    ColourSchemeFirst = 590, // 20 stored schemes
    RootFolder = 1000,
    PlaceFirst = 1003,  // 24 root places
    WorkersFirst = 1040, // kWorkerCounts
    OutputsAsMonoPair = 1050,
    StatusBar = 1051,
    LargeBrowser = 1052,
    BrowserBackground = 1053,
    FontFirst = 1054,  // folder, file and instrument fonts
    ResetFonts = 1057,
    Keyboard = 1058,
    WheelSpeedFirst = 1061,  // kWheelSpeeds
    StreamingSizeFirst = 1081,  // kStreamingSizes
    KeyboardZones = 1094,
    TransparentKnobs = 1095,
    WindowSizeFirst = 1101,  // kSizeChoices
    ShowHiddenFolders = 1130,
    ShowSystemFolders = 1131,
    VelocitySensitivityFirst = 1140,  // kVelocitySensitivities
    RedMute = 1161,
    KeyCommandsOff = 1170,
    MouseWheelOff = 1174,
    CaptureFirst = 1175,  // autodetect, window, host
    EnterOff = 1178,
    EnterOn = 1179,
    TabOff = 1180,
    TabOn = 1181,
    MidiMonitor = 1182,
    MiddleCFirst = 1190,  // C3, C4, C5
    ClearBeforePatchLoad = 1200,
    ClearBeforeSampleLoad = 1201,
    MidiAutomation = 1202,
    MidiFilter = 1203,
};

// The `index`th command of the run that `first` opens.
constexpr CommandId command_at(CommandId first, int index)
{
    return static_cast<CommandId>(static_cast<int>(first) + index);
}

}  // namespace tk::editor
