#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/files/byte_source.h"

namespace tk::platform {
namespace {

TEST(ByteSource, FileAndMemoryReadTheSameBytesAndStopAtTheEnd)
{
    std::vector<std::uint8_t> bytes(1000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    auto path = std::filesystem::temp_directory_path() / "tk_byte_source_test.bin";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 1000);

    auto file = FileSource::open(path);
    ASSERT_TRUE(file);
    MemorySource memory(bytes);
    for (const ByteSource* source : {static_cast<const ByteSource*>(file.get()), static_cast<const ByteSource*>(&memory)}) {
        EXPECT_EQ(source->size(), 1000);
        std::uint8_t buffer[16] = {};
        EXPECT_TRUE(source->read_exact(990, buffer, 10));
        EXPECT_EQ(buffer[0], bytes[990]);
        EXPECT_EQ(source->read_at(995, buffer, 16), 5u);  // short at the end
        EXPECT_FALSE(source->read_exact(995, buffer, 16));
        EXPECT_EQ(source->read_at(1000, buffer, 1), 0u);
        EXPECT_EQ(source->read_at(-1, buffer, 1), 0u);
        EXPECT_EQ(source->read_at(1LL << 40, buffer, 1), 0u);
    }
    std::filesystem::remove(path);
    EXPECT_FALSE(FileSource::open(path));
    EXPECT_FALSE(FileSource::open(std::filesystem::temp_directory_path()));  // a folder is no file
}

}  // namespace
}  // namespace tk::platform
