/*
 * Checks how ImportReport turns notes and refusals into text. Each note may carry a FilePlace (a
 * byte offset, or a line and column, optionally in another file), and lines() renders each note as
 * one line prefixed with the file and place. A refusal replaces every other line, and only
 * kKeptNotes notes are kept, with a closing count of the rest. show_report turns these lines into
 * at most one prompt message, captured here by RecordingPrompts.
 */
#include "loading/import_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_prompts.h"

namespace tk {
namespace {

using Lines = std::vector<std::string>;

TEST(ImportReport, EachMessageIsOneLineWithItsPlace)
{
    ImportReport report;
    report.note("no place");
    report.note("a chunk", FilePlace::at_byte(1234));
    report.note("a header", FilePlace::at_line(3, 7));
    // A place that names its own file replaces the report's file name in the prefix.
    report.note("in another file", FilePlace::at_line(2, 1, "inc.sfz"));
    // Line breaks and tabs, in both the text and the place's file name, become '?', so "\r\n"
    // turns into two of them and each message stays on one line.
    report.note("text with a\nline break\r\nand a tab\t", FilePlace::at_byte(0, "bad\nname.gx01"));
    EXPECT_EQ(report.lines("lib.sf2"), (Lines{
                                           "lib.sf2: no place",
                                           "lib.sf2: byte 1234: a chunk",
                                           "lib.sf2:3:7: a header",
                                           "inc.sfz:2:1: in another file",
                                           "bad?name.gx01: byte 0: text with a?line break??and a tab?",
                                       }));
    EXPECT_FALSE(report.refused());
    EXPECT_EQ(report.note_count(), 5);
}

TEST(ImportReport, ARefusalIsTheOnlyLineAndTheFirstOneStands)
{
    ImportReport report;
    report.note("repaired first");
    // The first refusal stands and later ones are ignored; the earlier note no longer appears
    // among the lines.
    report.refuse("the structure is broken", FilePlace::at_byte(12));
    report.refuse("and therefore nothing else works");
    ASSERT_TRUE(report.refused());
    EXPECT_EQ(report.refusal().Text, "the structure is broken");
    EXPECT_EQ(report.lines("a.gig"), Lines{"a.gig: byte 12: the structure is broken"});
}

TEST(ImportReport, NotesBeyondTheKeptOnesAreCounted)
{
    ImportReport report;
    // Five notes past the kept limit are still counted, and a final line reports them.
    const int total = static_cast<int>(ImportReport::kKeptNotes) + 5;
    for (int i = 0; i < total; ++i) report.note("note " + std::to_string(i), FilePlace::at_line(i + 1, 1));
    EXPECT_EQ(report.note_count(), total);
    EXPECT_EQ(report.notes().size(), ImportReport::kKeptNotes);
    const Lines lines = report.lines("x.sfz");
    ASSERT_EQ(lines.size(), ImportReport::kKeptNotes + 1);
    EXPECT_EQ(lines.back(), "(and 5 more problems)");
}

TEST(ImportReport, ShownAsOneMessageOfItsLines)
{
    struct Case {
        const char* What;
        ImportReport Report;
        std::vector<std::string> Messages;
    };
    ImportReport empty, one, two, refused;
    one.note("patched", FilePlace::at_byte(8));
    two.note("first", FilePlace::at_line(1, 2));
    two.note("second");
    refused.refuse("unreadable");
    // An empty report shows no message, one line is shown alone after the application prefix,
    // several lines get a heading above them, and a refusal is shown alone.
    const Case cases[] = {
        {"nothing to say", empty, {}},
        {"one line alone", one, {"Tonekeeper: f.sf2: byte 8: patched"}},
        {"a heading, then the lines",
         two,
         {"Tonekeeper: Parts of f.sf2 could not be read:\nf.sf2:1:2: first\nf.sf2: second"}},
        {"a refusal", refused, {"Tonekeeper: f.sf2: unreadable"}},
    };
    for (const Case& c : cases) {
        test::RecordingPrompts prompts;
        show_report(c.Report, "f.sf2", prompts);
        EXPECT_EQ(prompts.Messages, c.Messages) << c.What;
    }
}

}  // namespace
}  // namespace tk
