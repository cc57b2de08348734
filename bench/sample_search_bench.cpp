// The library sample search on a tree of 100,000 files in 10,000 folders: a
// search for samples that are not there lists every folder, the worst case a
// remembered library root gives an import.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "loading/sample_search/remembered_folders.h"
#include "loading/sample_search/sample_search.h"
#include "platform/prompts/user_prompts.h"

namespace {

namespace fs = std::filesystem;

// 100 folders of 99 subfolders each (10,000 folders with the root), ten files in each.
const fs::path& big_tree()
{
    static const fs::path tree = [] {
        fs::path root = fs::temp_directory_path() / "tk_bench_sample_tree";
        if (!fs::exists(root / "done")) {
            fs::remove_all(root);
            int file = 0;
            for (int top = 0; top < 100; ++top)
                for (int sub = 0; sub < 100; ++sub) {
                    const fs::path folder =
                        sub == 0 ? root / ("Folder " + std::to_string(top))
                                 : root / ("Folder " + std::to_string(top)) / ("Sub " + std::to_string(sub));
                    fs::create_directories(folder);
                    for (int i = 0; i < 10; ++i) std::ofstream(folder / ("Sample " + std::to_string(file++) + ".wav"));
                }
            std::ofstream(root / "done") << "1";
        }
        return root;
    }();
    return tree;
}

// `missing` samples that are nowhere in the tree, and one that is in its last folder.
void BM_SearchWholeTree(benchmark::State& state)
{
    const fs::path root = big_tree();
    tk::platform::SilentPrompts prompts;
    long listed = 0;
    bool found = false;
    for (auto _ : state) {
        tk::sample_search::RememberedFolders folders(2048);
        tk::sample_search::SampleSearch search(
            {tk::sample_search::LibraryKind::Kontakt, root / "Instruments/x.nki", {}, {}, &folders}, prompts);
        std::vector<tk::sample_search::SampleEntry> entries;
        for (int i = 0; i < state.range(0); ++i)
            entries.push_back(tk::sample_search::make_entry("gone " + std::to_string(i) + ".wav"));
        entries.push_back(tk::sample_search::make_entry("sample 99999.WAV"));
        search.search_folder_tree(root, entries);
        listed = search.folders_listed();
        found = entries.back().Found;
    }
    state.counters["folders"] = static_cast<double>(listed);
    state.counters["found"] = found ? 1 : 0;
}
BENCHMARK(BM_SearchWholeTree)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
