/*
 * Checks that HeadlessPrompts writes each message to stderr with the caption in front of every
 * line. stderr_of catches that output by pointing file descriptor 2 at a temporary file while the
 * given call runs, then restores it and reads the file back.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/prompts/headless_prompts.h"

namespace tk {
namespace {

// What `write` printed on stderr.
template <class Write>
std::string stderr_of(Write&& write)
{
    // Flushing first keeps output already buffered for stderr out of the capture. The second flush
    // pushes the message out before the descriptor is restored.
    std::fflush(stderr);
    std::FILE* capture = std::tmpfile();
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(::fileno(capture), STDERR_FILENO);
    write();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::string text;
    std::rewind(capture);
    for (int c; (c = std::fgetc(capture)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(capture);
    return text;
}

TEST(HeadlessPrompts, EveryLineOfAMessageNamesTheCaption)
{
    platform::HeadlessPrompts prompts;
    const std::string shown = stderr_of([&] {
        prompts.message("Tonekeeper", "Parts of a.sfz could not be read:\na.sfz:1:1: one\r\na.sfz:2:1: two\n",
                        platform::MessageKind::Warning);
        prompts.message("Tonekeeper", "single", platform::MessageKind::Error);
    });
    // Both LF and CRLF split lines, and the output uses LF only. A trailing newline adds no empty
    // prefixed line, and the message kind does not change the text.
    EXPECT_EQ(shown,
              "Tonekeeper: Parts of a.sfz could not be read:\nTonekeeper: a.sfz:1:1: one\nTonekeeper: a.sfz:2:1: two\n"
              "Tonekeeper: single\n");
}

}  // namespace
}  // namespace tk
