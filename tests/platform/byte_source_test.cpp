/*
 * Checks that the file and memory implementations of ByteSource read the same bytes through
 * positional reads. read_at returns how many bytes it copied, short at the end and zero for
 * offsets that are negative or past the size, while read_exact succeeds only if every byte was
 * read. FileSource::open, open_regular_file and read_file_start all refuse anything that is not a
 * regular file, and open can report why.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/files/byte_source.h"
#include "support/fifo.h"

namespace tk::platform {
namespace {

TEST(ByteSource, FileAndMemoryReadTheSameBytesAndStopAtTheEnd)
{
    std::vector<std::uint8_t> bytes(1000);
    // Multiplying by 7 and keeping the low byte gives each offset a predictable value to compare
    // against.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    auto path = std::filesystem::temp_directory_path() / "tk_byte_source_test.bin";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 1000);

    auto file = FileSource::open(path);
    ASSERT_TRUE(file);
    MemorySource memory(bytes);
    for (const ByteSource* source :
         {static_cast<const ByteSource*>(file.get()), static_cast<const ByteSource*>(&memory)}) {
        EXPECT_EQ(source->size(), 1000);
        std::uint8_t buffer[16] = {};
        EXPECT_TRUE(source->read_exact(990, buffer, 10));
        EXPECT_EQ(buffer[0], bytes[990]);
        // Offset 995 with 16 requested reaches past byte 1000, so only 5 bytes come back.
        // read_exact then fails for the same request.
        EXPECT_EQ(source->read_at(995, buffer, 16), 5u);  // short at the end
        EXPECT_FALSE(source->read_exact(995, buffer, 16));
        EXPECT_EQ(source->read_at(1000, buffer, 1), 0u);
        // Offsets of -1 and 2^40 both read nothing rather than failing in another way.
        EXPECT_EQ(source->read_at(-1, buffer, 1), 0u);
        EXPECT_EQ(source->read_at(1LL << 40, buffer, 1), 0u);
    }
    std::filesystem::remove(path);
    EXPECT_FALSE(FileSource::open(path));
    EXPECT_FALSE(FileSource::open(std::filesystem::temp_directory_path()));  // a folder is no file
}

TEST(ByteSource, WhatIsNoRegularFileIsRefusedAtOnceWithItsReason)
{
    const auto folder = std::filesystem::temp_directory_path();
    test::Fifo fifo(folder / "tk_byte_source_fifo");
    struct Case {
        std::filesystem::path Path;
        const char* Problem;
    };
    const Case cases[] = {
        {fifo.path(), "a FIFO, not a regular file"},
        {"/dev/zero", "a device, not a regular file"},
        {folder, "a folder, not a regular file"},
        {folder / "tk_byte_source_missing", "No such file or directory"},
    };
    for (const Case& c : cases) {
        std::string problem;
        EXPECT_FALSE(FileSource::open(c.Path, &problem)) << c.Path;
        // The reason names the kind of file. For a missing path it is the system's error text.
        EXPECT_EQ(problem, c.Problem) << c.Path;
        EXPECT_EQ(open_regular_file(c.Path), -1) << c.Path;
        EXPECT_EQ(read_file_start(c.Path, 100), "") << c.Path;
    }
    // Opening a FIFO for reading can block until a writer appears, so it must be refused without
    // the reader getting stuck.
    EXPECT_FALSE(fifo.reader_was_stuck());
}

}  // namespace
}  // namespace tk::platform
