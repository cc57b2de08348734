// Reads arbitrary bytes as a multi text. What the parser takes must write back
// to a text that parses to the same setup: writing twice gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/engine_state.h"
#include "persistence/multi_document.h"
#include "persistence/multi_loading.h"
#include "persistence/multi_text_parser.h"
#include "persistence/multi_text_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tk;
    static EngineState engine;
    static EngineState again;
    clear_all_parts(engine);
    clear_all_parts(again);
    MultiDocument document;
    document.Text.assign(reinterpret_cast<const char*>(data), size);
    parse_multi(document, engine);
    write_multi(document, engine, false);
    const std::string first = document.Text;
    parse_multi(document, again);
    write_multi(document, again, false);
    if (document.Text != first) std::abort();
    return 0;
}
