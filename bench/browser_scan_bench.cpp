// The browser on a folder of 10,000 files: the scan that builds the item list, and
// drawing the visible rows of the list it gave (what the user waits for after a root
// change). The scan runs on the user-interface thread, so it must stay well below a
// visible stall (about 100 ms).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "editor/browser/browser_items.h"
#include "editor/window/editor_drawing.h"
#include "editor/window/editor_state.h"
#include "platform/vst/effect_base.h"
#include "platform/vst/vst_abi.h"
#include "plugin/plugin_instance.h"

namespace {

namespace fs = std::filesystem;

const fs::path& big_folder()
{
    static const fs::path folder = [] {
        fs::path path = fs::temp_directory_path() / "tk_bench_browser_10000";
        if (!fs::exists(path / "done")) {
            fs::remove_all(path);
            fs::create_directories(path);
            const char* types[] = {".wav", ".sf2", ".sfz", ".aif", ".gig", ".txt"};
            for (int i = 0; i < 10000; ++i) {
                std::ofstream file(path / ("sample " + std::to_string(i * 7919 % 10007) + types[i % 6]));
                file << "data";
            }
            for (int i = 0; i < 50; ++i) fs::create_directories(path / ("folder " + std::to_string(i)) / "inner");
            std::ofstream(path / "done") << "1";
        }
        return path;
    }();
    return folder;
}

void BM_ScanTenThousandFiles(benchmark::State& state)
{
    const std::string root = big_folder().string() + "/";
    tk::editor::BrowserFilter filter;
    std::size_t lines = 0;
    for (auto _ : state) {
        tk::editor::BrowserItems items = tk::editor::scan_folder(root, 1, filter);
        lines = items.size();
        benchmark::DoNotOptimize(items.data());
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_ScanTenThousandFiles)->Unit(benchmark::kMillisecond);

tk::vst::VstIntPtr quiet_host(tk::vst::AEffect*, tk::vst::VstInt32, tk::vst::VstInt32, tk::vst::VstIntPtr, void*, float)
{
    return 0;
}

void BM_DrawBrowserOfTenThousandLines(benchmark::State& state)
{
    tk::vst::AEffect* effect = tk::create_plugin(&quiet_host);
    auto& plugin = static_cast<tk::PluginInstance&>(*static_cast<tk::vst::EffectBase*>(effect->object));
    tk::editor::EditorState editor(plugin);
    editor.compute_layout();
    editor.Browser.Items = tk::editor::scan_folder(big_folder().string() + "/", 1, {});
    editor.Browser.FirstVisible = 5000;
    tk::ui::Canvas canvas(editor.Size.Width, editor.Size.Height);
    for (auto _ : state) tk::editor::draw_editor(editor, canvas, tk::editor::Redraw::BrowserList);
    effect->dispatcher(effect, tk::vst::effClose, 0, 0, nullptr, 0.0f);
}
BENCHMARK(BM_DrawBrowserOfTenThousandLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
