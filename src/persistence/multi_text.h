#pragma once

#include <string>
#include <string_view>

namespace tk {

struct EngineState;
struct MultiDocument;

// The version every written multi carries.
constexpr int kMultiVersion = 645;

// [user-interface thread] Replaces `document.Text` with the multi text of the
// engine's globals and sixteen parts, lines ended by CR LF. In archive mode a
// part names its instrument's ArchivePath instead of its source path.
void write_multi(MultiDocument& document, const EngineState& engine, bool archiveMode);

// [user-interface thread, engine held] Reads `document.Text` into the engine's
// globals and part slots and into the document's load plan, after setting
// the globals to their multi defaults and clearing the plan. Unknown keys,
// keys outside their section and text outside keys are ignored; numbers are
// clamped. Wave root and bank mode go to instrument record p of part p,
// where `load_planned_parts` will load it.
void parse_multi(MultiDocument& document, EngineState& engine);

// One "*key value" of a multi text.
struct MultiToken {
    std::string Key;    // lower case; empty when 120 characters or longer
    std::string Value;  // at most 2048 characters, may contain spaces
    float Number = 0;   // the value scanned as a float when it starts like a number
    int Rounded = 0;    // Number rounded half away from zero
};

// Finds the next key at or after `position` and moves `position` past its
// value. False at the end of the text.
bool next_multi_token(std::string_view text, std::size_t& position, MultiToken& token);

}  // namespace tk
