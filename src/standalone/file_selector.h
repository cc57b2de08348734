#pragma once

#include <functional>
#include <string>
#include <vector>

#include "editor/dialogs/editor_dialogs.h"
#include "platform/vst/vst_abi.h"

namespace tk {

// (mode, title, start, filter) to the chosen path, or empty when cancelled.
using ChooseHostFile = std::function<std::string(editor::FileDialogMode, const std::string&, const std::string&,
                                                 const std::string&)>;

// "name (*.ext)|*.ext|..." for the record's file types, in the file dialog's form.
std::string file_selector_filter(const vst::VstFileSelect& select);

// The plug-in's file selector (audioMasterOpenFileSelector / CloseFileSelector). Paths it
// hands back live here until the plug-in closes the selector or asks again.
class FileSelector {
public:
    explicit FileSelector(ChooseHostFile choose) : choose_(std::move(choose)) {}

    // 1 when a file or folder was chosen and written into the record, else 0.
    vst::VstIntPtr open(vst::VstFileSelect& select);
    vst::VstIntPtr close(vst::VstFileSelect& select);

private:
    void hand_back_path(vst::VstFileSelect& select);
    void hand_back_list(vst::VstFileSelect& select);

    ChooseHostFile choose_;
    std::string path_;
    std::vector<char*> list_;
};

}  // namespace tk
