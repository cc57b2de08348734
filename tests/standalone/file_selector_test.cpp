// The plug-in's file selector through the standalone host's dialogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "standalone/file_selector.h"

namespace tk {
namespace {

using editor::FileDialogMode;

// Builds a file type the way a plug-in would. strncpy stops one byte short of the zeroed name and
// unixType fields, so those stay terminated. dosType gets no terminator when the text is as long
// as the field.
vst::VstFileType file_type(const char* name, const char* dos, const char* unix = "")
{
    vst::VstFileType type{};
    std::strncpy(type.name, name, sizeof type.name - 1);
    std::memcpy(type.dosType, dos, std::min(std::strlen(dos), sizeof type.dosType));  // may fill the field
    std::strncpy(type.unixType, unix, sizeof type.unixType - 1);
    return type;
}

// A chooser that records what it was asked and answers `path`.
struct Chooser {
    explicit Chooser(std::string path) : Path(std::move(path)) {}
    std::string Path;
    FileDialogMode Mode = FileDialogMode::Open;
    std::string Title, Start, Filter;
    int Calls = 0;

    // The lambda captures this, so the Chooser must outlive every use by the selector. Changing
    // Path between calls changes the next answer.
    ChooseHostFile function()
    {
        return
            [this](FileDialogMode mode, const std::string& title, const std::string& start, const std::string& filter) {
                ++Calls;
                Mode = mode;
                Title = title;
                Start = start;
                Filter = filter;
                return Path;
            };
    }
};

TEST(FileSelector, FilterListsEveryTypeAndReadsNoFurtherThanItsFields)
{
    std::vector<vst::VstFileType> types = {file_type("Multi", "spf"), file_type("Wave", "", "wav"),
                                           file_type("Long", "abcdefgh")};  // a dos type filling its field
    vst::VstFileSelect select{};
    select.fileTypes = types.data();
    select.nbFileTypes = 3;
    // Each type gives "Name (*.ext)|*.ext", and the types are joined by |. Wave has no dos type
    // and falls back to its unix type. Long shows its whole field and nothing past it.
    EXPECT_EQ(file_selector_filter(select), "Multi (*.spf)|*.spf|Wave (*.wav)|*.wav|Long (*.abcdefgh)|*.abcdefgh");
    // A negative count gives an empty filter, and so does a null type array.
    select.nbFileTypes = -4;
    EXPECT_EQ(file_selector_filter(select), "");
    select.nbFileTypes = 2;
    select.fileTypes = nullptr;
    EXPECT_EQ(file_selector_filter(select), "");
}

TEST(FileSelector, CommandsPickTheDialogAndPathsComeBackBounded)
{
    struct Case {
        vst::VstInt32 Command;
        FileDialogMode Mode;
    };
    for (Case c : {Case{vst::kVstFileLoad, FileDialogMode::Open}, Case{vst::kVstFileSave, FileDialogMode::Save},
                   Case{vst::kVstDirectorySelect, FileDialogMode::Folder}}) {
        Chooser chooser("/music/pianos/grand.spf");
        FileSelector selector(chooser.function());
        char buffer[12];
        std::memset(buffer, 'x', sizeof buffer);
        char start[] = "/music";
        vst::VstFileSelect select{};
        select.command = c.Command;
        std::strcpy(select.title, "Load Multi");
        select.initialPath = start;
        select.returnPath = buffer;
        // The buffer is 12 bytes, but only 8 are declared. "/music/" is 7 characters plus the
        // terminator, so byte 8 keeps its 'x'.
        select.sizeReturnPath = 8;
        EXPECT_EQ(selector.open(select), 1);
        EXPECT_EQ(chooser.Mode, c.Mode);
        EXPECT_EQ(chooser.Title, "Load Multi");
        EXPECT_EQ(chooser.Start, "/music");
        EXPECT_STREQ(buffer, "/music/");  // cut to the plug-in's 8 bytes
        EXPECT_EQ(buffer[8], 'x');
        EXPECT_EQ(selector.close(select), 1);
    }
}

TEST(FileSelector, WithoutABufferThePlugInReadsOursUntilItClosesTheSelector)
{
    Chooser chooser("/music/a.wav");
    FileSelector selector(chooser.function());
    vst::VstFileSelect select{};
    select.command = vst::kVstFileLoad;
    // No returnPath is given, so open points it at a buffer of the selector's own.
    ASSERT_EQ(selector.open(select), 1);
    ASSERT_NE(select.returnPath, nullptr);
    EXPECT_STREQ(select.returnPath, "/music/a.wav");
    // Asked again without closing: our old path is not written into.
    chooser.Path = "/music/a much longer path than before.wav";
    ASSERT_EQ(selector.open(select), 1);
    EXPECT_STREQ(select.returnPath, "/music/a much longer path than before.wav");
    selector.close(select);
    // close takes the selector's buffer back and sets returnPath to null, so the plug-in must read
    // the path before closing.
    EXPECT_EQ(select.returnPath, nullptr);
}

TEST(FileSelector, MultipleLoadGivesAListOfOne)
{
    Chooser chooser("/music/b.wav");
    FileSelector selector(chooser.function());
    vst::VstFileSelect select{};
    select.command = vst::kVstMultipleFilesLoad;
    // A multiple-files load uses the ordinary open dialog and answers a list holding one path.
    // close clears both the list pointer and its count.
    ASSERT_EQ(selector.open(select), 1);
    EXPECT_EQ(chooser.Mode, FileDialogMode::Open);
    ASSERT_EQ(select.nbReturnPath, 1);
    EXPECT_STREQ(select.returnMultiplePaths[0], "/music/b.wav");
    selector.close(select);
    EXPECT_EQ(select.returnMultiplePaths, nullptr);
    EXPECT_EQ(select.nbReturnPath, 0);
}

TEST(FileSelector, CancelAnUnknownCommandOrNoDialogAnswerZero)
{
    Chooser cancelled("");
    FileSelector selector(cancelled.function());
    vst::VstFileSelect select{};
    // An empty answer counts as a cancel: open returns 0 and returnPath stays null.
    EXPECT_EQ(selector.open(select), 0);
    EXPECT_EQ(select.returnPath, nullptr);
    select.command = 7;
    Chooser chooser("/x");
    FileSelector other(chooser.function());
    // An unknown command returns 0 before any dialog is shown.
    EXPECT_EQ(other.open(select), 0);
    EXPECT_EQ(chooser.Calls, 0);
    select.command = vst::kVstFileLoad;
    FileSelector headless{ChooseHostFile{}};
    // A selector built with an empty ChooseHostFile returns 0 even for a known command.
    EXPECT_EQ(headless.open(select), 0);
}

}  // namespace
}  // namespace tk
