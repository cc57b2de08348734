/*
 * Test base class that gives each EXB import test its own scratch folder, named after the test.
 * The folder holds a bank, "Strings.exb", and its sample pool files. Tests write the bank and
 * samples first, then call import, which fills set_ and report_ for the checks.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "loading/audio/audio_fixture_writer.h"
#include "loading/building/staging.h"
#include "loading/exb/exb_fixture_writer.h"
#include "loading/exb/exb_importer.h"
#include "loading/import_report.h"
#include "platform/files/byte_source.h"

// A bank and its "SamplePool" folder in a scratch folder of their own.
namespace tk::test {

class ExbFixture : public ::testing::Test {
protected:
    ExbFixture() : dir_(std::string("exb_") + ::testing::UnitTest::GetInstance()->current_test_info()->name()) {}

    std::string bank_path() const { return (dir_ / "Strings.exb").string(); }
    void write_bank(const exbw::Bank& bank) { write_file(bank_path(), bank.bytes()); }
    void write_bank_bytes(const exbw::Bytes& bytes) { write_file(bank_path(), bytes); }
    void write_sample(int number, const exbw::Bytes& bytes, const std::string& pool = "SamplePool")
    {
        std::filesystem::create_directories(dir_ / pool);
        // Sample files are named from the bank's stem, then "SL" and the number: number 7 gives
        // "StringsSL007.ebl" in the pool folder.
        write_file(dir_ / pool / ("Strings" + std::string("SL") + number_text(number) + ".ebl"), bytes);
    }
    static std::string number_text(int n)
    {
        std::string s = std::to_string(n);
        // Numbers below 100 are padded to three digits; 100 and above stand as they are, so 1000
        // gives "1000".
        return n < 100 ? std::string(3 - s.size(), '0') + s : s;
    }

    bool import()
    {
        // Each import starts with an empty report.
        report_ = {};
        auto file = platform::FileSource::open(bank_path());
        // A file that fails to open fails the test, and the call still returns false rather than
        // dereferencing it.
        EXPECT_TRUE(file);
        return file && import_exb(*file, bank_path(), set_, report_);
    }

    // at() throws for an index past the staged regions, which fails the test instead of reading
    // out of range.
    const StagingRegion& region(std::size_t i) const { return set_.Regions.at(i); }

    AudioScratchDir dir_;
    StagingSet set_;
    ImportReport report_;
};

// A preset of one single-zone voice on sample id 1.
inline exbw::Preset one_zone_preset(const std::string& name, int bank = 0, int program = 0)
{
    exbw::Preset p{.Name = name, .Bank = bank, .Program = program};
    p.Voices.push_back({.Zones = {{}}});
    return p;
}

}  // namespace tk::test
