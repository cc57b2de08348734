#include "standalone/file_selector.h"

#include <algorithm>
#include <cstring>

namespace tk {
namespace {

// The record's fixed-size texts need not end in a zero.
std::string bounded(const char* text, std::size_t size) { return {text, strnlen(text, size)}; }

// No plug-in offers more kinds of file than this in one selector.
constexpr int kMaxFileTypes = 64;

}  // namespace

std::string file_selector_filter(const vst::VstFileSelect& select)
{
    std::string filter;
    if (!select.fileTypes) return filter;
    const int count = std::clamp(select.nbFileTypes, 0, kMaxFileTypes);
    for (int i = 0; i < count; ++i) {
        const vst::VstFileType& type = select.fileTypes[i];
        std::string extension = bounded(type.dosType, sizeof type.dosType);
        if (extension.empty()) extension = bounded(type.unixType, sizeof type.unixType);
        if (!filter.empty()) filter += '|';
        filter += bounded(type.name, sizeof type.name) + " (*." + extension + ")|*." + extension;
    }
    return filter;
}

vst::VstIntPtr FileSelector::open(vst::VstFileSelect& select)
{
    editor::FileDialogMode mode = editor::FileDialogMode::Open;
    switch (select.command) {
    case vst::kVstFileLoad:
    case vst::kVstMultipleFilesLoad:
        break;
    case vst::kVstFileSave:
        mode = editor::FileDialogMode::Save;
        break;
    case vst::kVstDirectorySelect:
        mode = editor::FileDialogMode::Folder;
        break;
    default:
        return 0;
    }
    if (!choose_) return 0;
    const std::string start = select.initialPath ? bounded(select.initialPath, 4096) : std::string();
    std::string chosen = choose_(mode, bounded(select.title, sizeof select.title), start, file_selector_filter(select));
    if (chosen.empty()) return 0;
    if (select.returnPath == path_.data()) select.returnPath = nullptr;  // ours from last time: about to go
    path_ = std::move(chosen);
    if (select.command == vst::kVstMultipleFilesLoad)
        hand_back_list(select);
    else
        hand_back_path(select);
    return 1;
}

// Into the plug-in's buffer when it says how large it is; else the plug-in reads ours.
void FileSelector::hand_back_path(vst::VstFileSelect& select)
{
    if (select.returnPath && select.sizeReturnPath > 0) {
        const auto room = static_cast<std::size_t>(select.sizeReturnPath);
        const std::size_t n = std::min(path_.size(), room - 1);
        std::memcpy(select.returnPath, path_.data(), n);
        select.returnPath[n] = '\0';
        return;
    }
    select.returnPath = path_.data();
    select.sizeReturnPath = static_cast<vst::VstInt32>(path_.size() + 1);
}

// Our dialog picks one file at a time: a list of one.
void FileSelector::hand_back_list(vst::VstFileSelect& select)
{
    list_.assign(1, path_.data());
    select.returnMultiplePaths = list_.data();
    select.nbReturnPath = 1;
}

vst::VstIntPtr FileSelector::close(vst::VstFileSelect& select)
{
    if (select.returnMultiplePaths == list_.data()) {
        select.returnMultiplePaths = nullptr;
        select.nbReturnPath = 0;
    }
    if (select.returnPath == path_.data()) select.returnPath = nullptr;
    list_.clear();
    path_.clear();
    return 1;
}

}  // namespace tk
