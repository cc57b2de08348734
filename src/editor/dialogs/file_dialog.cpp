/*
 * Implements the program-drawn open, save and folder dialog. FileDialog builds a DialogWindow with
 * an edit line, a file list, a recent-folder list and buttons, and keeps the shown folder in
 * folder_. go_to relists that folder; list activation, the edit line's Return and OK all lead to
 * accept, which either moves to another folder or stores the result and closes. The recent folders
 * sit in one static list shared by every dialog in the process, updated when a dialog returns a
 * path.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "editor/dialogs/dialog_controls.h"
#include "editor/dialogs/editor_dialogs.h"
#include "platform/files/path_lookup.h"

namespace tk::editor {

namespace {

namespace fs = std::filesystem;

struct FilterChoice {
    std::string Description;
    std::vector<std::string> Extensions;  // lower case with the dot; empty: every file
};

// Splits on '|' into alternating description and pattern fields: "Presets|*.tkp;*.txt|All|*.*"
// gives Presets with .tkp and .txt, and All with no extensions, which matches every file. A
// trailing description without patterns is dropped, and an empty filter yields the single "All
// files" choice.
std::vector<FilterChoice> parse_filter(const std::string& filter)
{
    std::vector<std::string> fields;
    std::string field;
    for (char c : filter + "|") {
        if (c != '|') {
            field += c;
            continue;
        }
        fields.push_back(field);
        field.clear();
    }
    std::vector<FilterChoice> choices;
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
        FilterChoice choice{fields[i], {}};
        std::string pattern;
        for (char c : fields[i + 1] + ";") {
            if (c != ';') {
                pattern += c;
                continue;
            }
            // Only "*.ext" patterns count; "*.*" and any other pattern add nothing, so a choice
            // left without extensions lists every file.
            if (pattern.starts_with("*.") && pattern != "*.*") choice.Extensions.push_back(pattern.substr(1));
            pattern.clear();
        }
        choices.push_back(choice);
    }
    if (choices.empty()) choices.push_back({"All files", {}});
    return choices;
}

std::vector<std::string>& recent_folders()
{
    static std::vector<std::string> folders;
    return folders;
}

// Puts the folder first, drops its earlier copy and keeps at most eight: remembering "/b/" in
// ["/a/", "/b/", "/c/"] gives ["/b/", "/a/", "/c/"].
void remember_folder(const std::string& folder)
{
    std::vector<std::string> updated{folder};
    for (const std::string& earlier : recent_folders())
        if (earlier != folder && updated.size() < 8) updated.push_back(earlier);
    recent_folders() = std::move(updated);
}

std::string with_separator(std::string folder)
{
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// A start naming a file opens its parent folder; an empty start, or one whose folder is not a
// directory, opens the current directory. Errors go to the error code instead of throwing.
std::string start_folder(const std::string& start)
{
    std::error_code error;
    fs::path path(start);
    if (!start.empty() && !fs::is_directory(path, error)) path = path.parent_path();
    if (start.empty() || !fs::is_directory(path, error)) path = fs::current_path(error);
    return with_separator(path.string());
}

class FileDialog {
public:
    FileDialog(FileDialogMode mode, const std::string& title, const std::string& start, const std::string& filter,
               unsigned long owner)
        : mode_(mode), filters_(parse_filter(filter)), dialog_(title, 560, 400, owner)
    {
        place_label_ = &dialog_.add<DialogLabel>(ui::Rect{10, 6, 540, 20}, "");
        dialog_.add<DialogLabel>(ui::Rect{10, 292, 80, 22}, mode == FileDialogMode::Folder ? "Folder:" : "File name:");
        edit_ = &dialog_.add<DialogEdit>(ui::Rect{90, 292, 460, 22}, [this] { accept(); });
        files_ = &dialog_.add<DialogList>(
            ui::Rect{170, 30, 380, 252}, [this](int row) { selected(row); }, [this](int row) { activated(row); });
        recent_ = &dialog_.add<DialogList>(ui::Rect{10, 30, 150, 252}, nullptr,
                                           [this](int row) { go_to(recent_folders()[static_cast<std::size_t>(row)]); });
        filterButton_ = &dialog_.add<DialogButton>(ui::Rect{90, 322, 460, 22}, "", [this] { next_filter(); });
        dialog_.add<DialogButton>(ui::Rect{370, 360, 85, 25}, "OK", [this] { accept(); });
        dialog_.add<DialogButton>(ui::Rect{465, 360, 85, 25}, "Cancel", [this] { dialog_.close(); });
        recent_->set_rows(recent_folders());
        // The filter caption is set before go_to lists files through it, and the start file name
        // is set after go_to because go_to clears the edit line.
        show_filter();
        go_to(start_folder(start));
        if (mode != FileDialogMode::Folder && !start.empty() && !fs::is_directory(start))
            edit_->set_text(fs::path(start).filename().string());
    }

    std::string run(const std::function<void()>& idle)
    {
        idle_ = &idle;
        dialog_.run(idle);
        // A folder pick is remembered itself; a file pick remembers the folder that was shown when
        // it was accepted.
        if (!result_.empty()) remember_folder(mode_ == FileDialogMode::Folder ? with_separator(result_) : folder_);
        return result_;
    }

private:
    bool matches(const std::string& name) const
    {
        const FilterChoice& choice = filters_[filter_];
        if (choice.Extensions.empty()) return true;
        std::string ext = platform::lower_extension(name);
        return std::find(choice.Extensions.begin(), choice.Extensions.end(), ext) != choice.Extensions.end();
    }

    void go_to(const std::string& folder)
    {
        folder_ = with_separator(folder);
        std::vector<std::string> folders, files;
        std::error_code error;
        // A listing error ends the loop quietly with the entries read so far. Folders get a
        // trailing '/', which selected and activated use to tell them from files.
        for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
            std::string name = it->path().filename().string();
            std::error_code typeError;
            if (it->is_directory(typeError))
                folders.push_back(name + "/");
            else if (mode_ != FileDialogMode::Folder && matches(name))
                files.push_back(name);
        }
        std::sort(folders.begin(), folders.end());
        std::sort(files.begin(), files.end());
        std::vector<std::string> rows;
        if (folder_ != "/") rows.push_back("../");
        rows.insert(rows.end(), folders.begin(), folders.end());
        rows.insert(rows.end(), files.begin(), files.end());
        files_->set_rows(rows);
        place_label_->set_text("Look in: " + folder_);
        // In folder mode the edit line holds the folder itself, so OK with it unchanged picks that
        // folder.
        edit_->set_text(mode_ == FileDialogMode::Folder ? folder_ : "");
        dialog_.redraw();
    }

    void selected(int row)
    {
        const std::string& name = files_->rows()[static_cast<std::size_t>(row)];
        if (name.back() != '/') edit_->set_text(name);
    }

    void activated(int row)
    {
        std::string name = files_->rows()[static_cast<std::size_t>(row)];
        if (name == "../") {
            // folder_ always ends in '/', so two parent_path steps are needed: "/a/b/" gives
            // "/a/b" and then "/a".
            go_to(fs::path(folder_).parent_path().parent_path().string());
        } else if (name.back() == '/') {
            go_to(folder_ + name);
        } else {
            edit_->set_text(name);
            accept();
        }
    }

    void next_filter()
    {
        // Wraps to the first filter after the last, then relists the folder, which also clears the
        // edit line.
        filter_ = (filter_ + 1) % filters_.size();
        show_filter();
        go_to(folder_);
    }

    void show_filter()
    {
        // The button shows the filter in use; pressing it moves to the next one.
        filterButton_->set_caption("Type: " + filters_[filter_].Description);
    }

    // Absolute text is used as it is, and "~/" is expanded with HOME when that is set. Anything
    // else, "~/" without HOME included, is taken relative to the shown folder.
    std::string typed_path() const
    {
        const std::string& text = edit_->text();
        if (text.starts_with("/")) return text;
        if (text.starts_with("~/"))
            if (const char* home = std::getenv("HOME")) return std::string(home) + text.substr(1);
        return folder_ + text;
    }

    // An empty line picks the shown folder in folder mode and does nothing in the others. A typed
    // directory is picked in folder mode and entered otherwise. An open dialog finishes only on an
    // existing regular file; any other path leaves it open without a message.
    void accept()
    {
        if (edit_->text().empty()) {
            if (mode_ == FileDialogMode::Folder) finish(folder_);
            return;
        }
        std::string path = typed_path();
        std::error_code error;
        if (fs::is_directory(path, error)) {
            if (mode_ == FileDialogMode::Folder)
                finish(path);
            else
                go_to(path);
            return;
        }
        if (mode_ == FileDialogMode::Save) {
            path = with_default_extension(path);
            if (fs::exists(path, error) && !replace_confirmed(path)) return;
            finish(path);
        } else if (mode_ == FileDialogMode::Open && fs::is_regular_file(path, error)) {
            finish(path);
        }
    }

    // A name typed without an extension gets the filter's first one, so that the open
    // dialog with the same filter finds the file again.
    std::string with_default_extension(const std::string& path) const
    {
        const FilterChoice& choice = filters_[filter_];
        if (choice.Extensions.empty() || fs::path(path).has_extension()) return path;
        // With the filter's ".tkp", "/x/song" becomes "/x/song.tkp", while "/x/song.txt" keeps its
        // own extension.
        return path + choice.Extensions.front();
    }

    bool replace_confirmed(const std::string& path)
    {
        std::string text = fs::path(path).filename().string() + " already exists.\nDo you want to replace it?";
        // A second modal box using the idle callback stored by run; controls only act while run
        // loops, so idle_ is set by then.
        return run_message_box("Tonekeeper", text, platform::MessageKind::Question, *idle_) ==
               platform::PromptAnswer::Yes;
    }

    void finish(const std::string& path)
    {
        // Normalised lexically, without touching the disk: "/x/y/../z.tkp" becomes "/x/z.tkp".
        result_ = fs::path(path).lexically_normal().string();
        dialog_.close();
    }

    FileDialogMode mode_;
    const std::function<void()>* idle_ = nullptr;
    std::vector<FilterChoice> filters_;
    std::size_t filter_ = 0;
    DialogWindow dialog_;
    DialogLabel* place_label_ = nullptr;
    DialogEdit* edit_ = nullptr;
    DialogList* files_ = nullptr;
    DialogList* recent_ = nullptr;
    DialogButton* filterButton_ = nullptr;
    std::string folder_;
    std::string result_;
};

}  // namespace

std::string run_file_dialog(FileDialogMode mode, const std::string& title, const std::string& start,
                            const std::string& filter, const std::function<void()>& idle, unsigned long owner)
{
    FileDialog dialog(mode, title, start, filter, owner);
    return dialog.run(idle);
}

}  // namespace tk::editor
