// Reads arbitrary bytes as a settings file into every owner, writes the
// settings and reads the written text again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/engine_state.h"
#include "persistence/multi_document.h"
#include "persistence/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tk;
    static EngineState engine;
    MultiDocument document;
    EditorSettings editor;
    GlobalSettings globals;
    SettingsOwners owners{&document, &engine, &editor, &globals};
    apply_settings_text(owners, std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string written = settings_text(owners);
    apply_settings_text(owners, written);
    return 0;
}
