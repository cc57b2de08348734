/*
 * Builds the routing dialog, with a label and a channel choice for each plug-in output laid out in
 * two columns, plus Reset and OK buttons. It then runs the dialog and, once it closes, reads every
 * choice back into a RoutingTable that it hands to the host. RoutingList wraps each choice so that
 * an entry naming a channel the device lacks survives the round trip unchanged. The labels change
 * form when the plug-in reports its outputs as mono pairs.
 */
#include "standalone/routing_dialog.h"

#include <array>
#include <vector>

#include "editor/dialogs/dialog_controls.h"
#include "standalone/standalone_host.h"

namespace tk {
namespace {

constexpr int kRows = kRoutedOutputs / 2;
constexpr int kRowHeight = 24;
constexpr const char* kNoChannel = "---";

std::vector<std::string> short_names(const std::vector<std::string>& ports)
{
    std::vector<std::string> names;
    // Keeps the text after the first ':'; with no ':', find gives npos, npos + 1 wraps to 0, and
    // the whole name is kept.
    for (const std::string& port : ports) names.push_back(port.substr(port.find(':') + 1));
    return names;
}

// The plug-in labels its second output "Main 2" when it shows its outputs as mono pairs.
bool mono_pairs(const PluginAnswers& answers)
{
    // Requires at least two pins before it reads the second one's label.
    return answers.Pins.size() > 1 && std::string(answers.Pins[1].label) == "Main 2";
}

// A channel the device lacks shows as "---" and reads back unchanged.
class RoutingList {
public:
    RoutingList(editor::DialogWindow& dialog, ui::Rect area, std::vector<std::string> channels, int entry, bool enabled)
        : entry_(entry), count_(static_cast<int>(channels.size()))
    {
        // count_ is taken before "---" is appended, so the extra item's index equals count_: with
        // 4 channels and entry 7, the list holds 5 items with index 4 chosen.
        if (entry >= count_) channels.emplace_back(kNoChannel);
        const int chosen = entry >= count_ ? count_ : entry;
        choice_ = &dialog.add<editor::DialogChoice>(area, dialog, std::move(channels), chosen, enabled);
    }
    // An index below count_ is a real channel; choosing "---" (index count_) returns the stored
    // entry, 7 in the example.
    int entry() const { return choice_->chosen() < count_ ? choice_->chosen() : entry_; }

private:
    editor::DialogChoice* choice_ = nullptr;
    int entry_;
    int count_;
};

}  // namespace

std::string routing_label(int output, bool monoPairs)
{
    // For example, output 5 gives "Out 3R" (5 / 2 + 1, odd) in stereo form and "Out 6" as a mono
    // pair.
    if (output < 2) return output == 0 ? "Main L" : "Main R";
    if (monoPairs) return "Out " + std::to_string(output + 1);
    return "Out " + std::to_string(output / 2 + 1) + (output % 2 == 0 ? "L" : "R");
}

void run_routing_dialog(StandaloneHost& host, const std::function<void()>& idle, unsigned long owner)
{
    const std::vector<std::string> channels = short_names(host.jack_output_ports());
    const bool mono = mono_pairs(host.answers());
    // Lists for outputs the plug-in lacks are created disabled; with no plug-in, all 40 are
    // disabled.
    const int outputs = host.effect() ? host.effect()->numOutputs : 0;
    editor::DialogWindow dialog("JACK Routing", 480, kRows * kRowHeight + 56, owner);
    std::vector<RoutingList> lists;
    for (int output = 0; output < kRoutedOutputs; ++output) {
        // Even outputs go in the left column and odd ones in the right, so each row holds one
        // pair.
        const int x = output % 2 == 0 ? 10 : 245;
        const int y = 10 + output / 2 * kRowHeight;
        dialog.add<editor::DialogLabel>(ui::Rect{x, y + 2, 70, 18}, routing_label(output, mono));
        lists.emplace_back(dialog, ui::Rect{x + 75, y, 150, 20}, channels,
                           host.settings().Routing.Channel[static_cast<std::size_t>(output)], output < outputs);
    }
    // The buttons sit just below the last row, inside the height given to the dialog.
    const int buttonsY = 18 + kRows * kRowHeight;
    bool reset = false;
    // Reset hands over the stereo fold at once and closes; the flag makes the function return
    // before the lists can overwrite it.
    dialog.add<editor::DialogButton>(ui::Rect{150, buttonsY, 80, 25}, "Reset", [&] {
        host.set_routing(RoutingTable::stereo_fold());
        reset = true;
        dialog.close();
    });
    // OK only closes; the table is read after run returns, so OK and the close box have the same
    // effect.
    dialog.add<editor::DialogButton>(ui::Rect{250, buttonsY, 80, 25}, "OK", [&dialog] { dialog.close(); });
    dialog.run(idle);
    if (reset) return;
    // Every one of the 40 lists is read, disabled ones included, so they pass their stored entries
    // through.
    RoutingTable table;
    for (int output = 0; output < kRoutedOutputs; ++output)
        table.Channel[static_cast<std::size_t>(output)] = lists[static_cast<std::size_t>(output)].entry();
    host.set_routing(table);
}

}  // namespace tk
