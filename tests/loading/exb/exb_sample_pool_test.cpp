/*
 * Checks how a bank's sample entries become staging samples read from separate pool files. Each
 * test writes numbered pool files and a one-preset bank that lists them by id and number, calls
 * the fixture's import(), and then inspects set_.Samples and the report. The tests cover header
 * fields converted to frames, stereo files split into linked left and right samples, pool file
 * naming and folder lookup, and damaged headers. Every header written here puts the frames at byte
 * 292 of its pool file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loading/exb/exb_fixture.h"
#include "loading/exb/exb_sample_pool.h"

namespace tk {
namespace {

using test::exbw::Ebl;

class ExbSamplePool : public test::ExbFixture {
protected:
    // Every bank in these tests has the same single preset; only the list of sample entries
    // varies.
    void bank_of_samples(const std::vector<test::exbw::SampleEntry>& samples)
    {
        write_bank({{test::one_zone_preset("P")}, samples});
    }
};

TEST_F(ExbSamplePool, HeadersGiveFormatPlaceAndLoopInFrames)
{
    struct Case {
        Ebl ebl;
        int bits, format, bytesPerFrame, dataLength, loopStart, loopEnd;
    };
    // Bits are 8 times the width, and the data length is frames times width. 200 bytes at width 2
    // is 100 frames, 50 frames of 3 bytes give 150, and 40 frames of 4 bytes give 160. A width of
    // 4 is read as float.
    const std::vector<Case> cases = {
        {{.Name = "Cello A2  ", .Rate = 48000, .Width = 2, .Loops = true}, 16, 1, 2, 200, 10, 90},
        {{.Width = 3, .Frames = 50, .LoopStart = 5, .LoopEnd = 50}, 24, 1, 3, 150, 5, 50},
        {{.Width = 4, .Frames = 40, .LoopStart = 0, .LoopEnd = 40}, 32, kSampleFormatFloat, 4, 160, 0, 40},
    };
    std::vector<test::exbw::SampleEntry> entries;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Sample numbers start at 1, and each entry uses the same value for its id and its number.
        const int number = static_cast<int>(i) + 1;
        write_sample(number, cases[i].ebl.bytes());
        entries.push_back({static_cast<std::uint16_t>(number), number});
    }
    bank_of_samples(entries);
    ASSERT_TRUE(import());
    EXPECT_TRUE(report_.empty());
    ASSERT_EQ(set_.Samples.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const StagingSample& s = set_.Samples[i];
        const Case& c = cases[i];
        EXPECT_EQ(s.Bits, c.bits);
        EXPECT_EQ(s.Format, c.format);
        EXPECT_EQ(s.BytesPerFrame, c.bytesPerFrame);
        EXPECT_EQ(s.DataOffset, 292);
        EXPECT_EQ(s.DataLength, c.dataLength);
        EXPECT_EQ(s.LoopStart, c.loopStart);
        EXPECT_EQ(s.LoopEnd, c.loopEnd);
        EXPECT_EQ(s.LoopFlag, c.ebl.Loops ? 1 : 0);
        EXPECT_EQ(s.Rate, static_cast<float>(c.ebl.Rate));
        EXPECT_EQ(s.OwnFile, 1);
        EXPECT_EQ(s.SampleType, kSampleTypeMono);
    }
    // The trailing spaces of "Cello A2  " are dropped from both names.
    EXPECT_EQ(set_.Samples[0].Name, "Cello A2");
    EXPECT_EQ(set_.Samples[0].DisplayName, "Cello A2");
}

TEST_F(ExbSamplePool, AStereoFileIsALeftAndARightSampleInTheSameFile)
{
    write_sample(4, Ebl{.Name = "Piano", .Stereo = true, .Loops = true, .HeaderGap = 8}.bytes());
    bank_of_samples({{.Id = 3, .Number = 4}});
    ASSERT_TRUE(import());
    ASSERT_EQ(set_.Samples.size(), 2u);
    const StagingSample& l = set_.Samples[0];
    const StagingSample& r = set_.Samples[1];
    // One pool file becomes two staging samples. The display names get -L and -R suffixes, while
    // Name keeps the file's own name.
    EXPECT_EQ(l.DisplayName, "Piano-L");
    EXPECT_EQ(r.DisplayName, "Piano-R");
    EXPECT_EQ(l.Name, "Piano");
    EXPECT_EQ(l.SampleType, kSampleTypeLeft);
    EXPECT_EQ(r.SampleType, kSampleTypeRight);
    EXPECT_EQ(l.Link, 2);  // partner index + 1
    EXPECT_EQ(r.Link, 1);
    EXPECT_EQ(l.Channels, 2);
    EXPECT_EQ(l.Stereo, 0);
    EXPECT_EQ(l.DataOffset, 292);
    // The channels are stored one after the other: the right one starts 200 bytes after the left
    // one at 292, which is one channel's length. Both share the loop points and the path.
    EXPECT_EQ(r.DataOffset, 292 + 200);
    EXPECT_EQ(r.DataLength, 200);
    EXPECT_EQ(r.LoopStart, 10);
    EXPECT_EQ(r.LoopEnd, 90);
    EXPECT_EQ(r.Path, l.Path);
}

TEST_F(ExbSamplePool, AStereoFileWithoutASampleWidthKeepsItsLoopInBytes)
{
    test::exbw::Bytes bytes = Ebl{.Stereo = true}.bytes();
    // Clearing this header byte removes the sample width the test's name refers to, so the loop is
    // not converted to frames.
    bytes.at(102 + 43) = 0;
    write_sample(1, bytes);
    bank_of_samples({{.Id = 1, .Number = 1}});
    ASSERT_TRUE(import());
    ASSERT_EQ(set_.Samples.size(), 2u);
    // At the default 2-byte width, 20 is frame 10 and 178 is frame 89, the last frame before the
    // loop end at 90.
    for (const StagingSample& s : set_.Samples) {
        EXPECT_EQ(s.LoopStart, 20);   // bytes, as written for a width of 2
        EXPECT_EQ(s.LoopEnd, 178);    // the address of the last loop sample
        EXPECT_EQ(s.DataLength, 198);
    }
}

TEST_F(ExbSamplePool, FileNamesHaveThreeDigitsAtLeastAndMissingFilesAreNotedWithTheirPath)
{
    // Numbers are zero-padded to at least three digits, so 7 becomes 007 while 1000 keeps all
    // four.
    EXPECT_EQ(exb::pool_file_name("Bank", 7), "BankSL007.ebl");
    EXPECT_EQ(exb::pool_file_name("Bank", 998), "BankSL998.ebl");
    EXPECT_EQ(exb::pool_file_name("Bank", 999), "BankSL999.ebl");
    EXPECT_EQ(exb::pool_file_name("Bank", 1000), "BankSL1000.ebl");

    write_sample(999, Ebl{.Name = "Found"}.bytes(), "samplepool");  // the folder in another case
    // Sample 999 is found even though its folder is spelled in lower case. Sample 7 has no file,
    // so it becomes a placeholder: both names are its expected file name after a '#', it has no
    // data, its path uses the SamplePool spelling, and the one note quotes that path.
    bank_of_samples({{.Id = 1, .Number = 999}, {.Id = 2, .Number = 7}});
    ASSERT_TRUE(import());
    ASSERT_EQ(set_.Samples.size(), 2u);
    EXPECT_EQ(set_.Samples[0].Name, "Found");
    const StagingSample& missing = set_.Samples[1];
    EXPECT_EQ(missing.Name, "#StringsSL007.ebl");
    EXPECT_EQ(missing.DisplayName, "#StringsSL007.ebl");
    EXPECT_EQ(missing.DataLength, 0);
    EXPECT_EQ(missing.Path, (dir_ / "SamplePool" / "StringsSL007.ebl").string());
    ASSERT_EQ(report_.note_count(), 1);
    EXPECT_NE(report_.notes()[0].Text.find(missing.Path), std::string::npos);
}

TEST_F(ExbSamplePool, DamagedHeadersKeepTheDefaultsAndNeverLeaveThePool)
{
    // This file points its parameter block outside the header that is read. The sample keeps the
    // defaults of no data and 44100 Hz, and it adds the only note.
    test::exbw::Bytes outside = Ebl{}.bytes();
    test::exbw::put_be_at(outside, 16, 250, 4);  // parameter block past the 304 bytes read
    write_sample(1, outside);
    test::exbw::Bytes huge = Ebl{.Name = "..\\..\\etc/passwd C:"}.bytes();
    test::exbw::put_le_at(huge, 102 + 8, 0xFFFFFFF0u, 4);  // an end far past the file
    write_sample(2, huge);
    bank_of_samples({{.Id = 1, .Number = 1}, {.Id = 2, .Number = 2}});
    ASSERT_TRUE(import());
    ASSERT_EQ(set_.Samples.size(), 2u);
    EXPECT_EQ(set_.Samples[0].DataLength, 0);
    EXPECT_EQ(set_.Samples[0].Rate, 44100.0f);
    EXPECT_EQ(report_.note_count(), 1);
    // A name is only a name; the frames come from the pool file, cut to what it holds.
    EXPECT_EQ(set_.Samples[1].Name, "..\\..\\etc/passwd C:");
    // The path is built from the bank name and the sample number only, so the path-like sample
    // name never reaches it. The data length is cut to the 200 bytes the file holds.
    EXPECT_EQ(set_.Samples[1].Path, (dir_ / "SamplePool" / "StringsSL002.ebl").string());
    EXPECT_EQ(set_.Samples[1].DataLength, 200);
}

}  // namespace
}  // namespace tk
