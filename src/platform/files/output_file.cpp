/*
 * Writes a file under a hidden temporary beside its final path and renames it into place only once
 * it is flushed and closed, so a failure at any step leaves the old file and removes the
 * temporary. Each OutputFile goes create, then write or write_at, then finish, then commit; close
 * runs the last two. commit_together renames several finished files, guarded by a commit list on
 * disk. remove_stale_temporaries clears what dead writers left: it reads the writer's process id
 * from each temporary's name and undoes half-done group commits. A test hook can fail any write,
 * flush or rename with a chosen error number.
 */
#include "platform/files/output_file.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace tk::platform {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTemporaryMark = ".partial-";
constexpr std::string_view kCommitList = ".commit";
constexpr std::size_t kOldStyleSuffix = 6;  // mkdtemp's XXXXXX
// Folders of the old form are removed only after an hour untouched, because no writer id shows
// whether one still uses them.
constexpr auto kOldStyleAge = std::chrono::hours(1);

// A function-local static, so the hook exists before any OutputFile uses it.
std::function<int(WriteStep)>& write_fault()
{
    static std::function<int(WriteStep)> fault;
    return fault;
}

// The error number a test's fault asks for, else 0.
int injected_fault(WriteStep step) { return write_fault() ? write_fault()(step) : 0; }

// The writer's process id in a temporary's name, or 0 when the name is no temporary's.
long writer_of(const std::string& name)
{
    const std::size_t mark = name.rfind(kTemporaryMark);
    // The name must start with '.' and hold the mark; the digits after the last mark must end at a
    // '-', so ".a.wav.partial-4242-0" gives 4242.
    if (name.empty() || name[0] != '.' || mark == std::string::npos) return 0;
    const char* digits = name.c_str() + mark + kTemporaryMark.size();
    char* end = nullptr;
    const long pid = std::strtol(digits, &end, 10);
    return end != digits && *end == '-' && pid > 0 ? pid : 0;
}

// A hidden working folder of the form older versions made: no writer's id in it.
bool old_style_folder(const fs::directory_entry& entry)
{
    const std::string name = entry.path().filename().string();
    const std::size_t mark = name.rfind(kTemporaryMark);
    if (name.empty() || name[0] != '.' || mark == std::string::npos ||
        name.size() != mark + kTemporaryMark.size() + kOldStyleSuffix)
        return false;
    const bool random = std::all_of(name.begin() + static_cast<std::ptrdiff_t>(mark + kTemporaryMark.size()),
                                    name.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
    std::error_code error;
    if (!random || !entry.is_directory(error) || entry.is_symlink(error)) return false;
    const auto touched = fs::last_write_time(entry.path(), error);
    return !error && fs::file_time_type::clock::now() - touched > kOldStyleAge;
}

// A commit list left by a killed writer: its first line names the file renamed last, the
// others the files renamed before it. Without the last, the others belong to nothing.
// Only names in the list's own folder are touched, whatever the list says.
void undo_commit(const fs::path& list)
{
    std::ifstream in(list);
    std::string last;
    std::error_code error;
    // If the file renamed last is in place, every earlier rename happened too, and nothing is
    // undone.
    if (!std::getline(in, last) || fs::exists(last, error)) return;
    for (std::string line; std::getline(in, line);)
        if (fs::path(line).parent_path() == list.parent_path()) fs::remove(line, error);
}

// A symbolic link is followed, so that the file it names is the one replaced.
std::string final_path(const std::string& path)
{
    std::error_code error;
    if (!fs::is_symlink(path, error)) return path;
    const fs::path target = fs::weakly_canonical(path, error);
    return error ? path : target.string();
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard()
{
    if (file_) std::fclose(file_);
    file_ = nullptr;
    // Removes only a temporary not yet renamed: commit clears temporary_ on success, so the
    // committed file survives the destructor.
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool OutputFile::failed(const char* what, std::string& problem, int error)
{
    problem = std::string("cannot ") + what + " " + path_ + ": " + (error ? std::strerror(error) : "write failed");
    discard();
    return false;
}

bool OutputFile::create(const std::string& path, std::string& problem, Kind kind)
{
    // Reusing an object drops any temporary it still holds.
    discard();
    path_ = final_path(path);
    position_ = 0;
    kind_ = kind;
    struct stat existing {};
    const bool exists = ::stat(path_.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        problem = "cannot write " + path_ + ": it is not a regular file";
        return false;
    }
    // A Cache skips the folder scan; its writer clears the folder itself.
    if (kind_ == Kind::UserFile) remove_stale_temporaries(fs::path(path_).parent_path().string());
    temporary_ = temporary_path(path_);
    // errno is reset so that a failure which sets none reports "write failed" instead of a stale
    // reason.
    errno = 0;
    file_ = std::fopen(temporary_.c_str(), "wb");
    if (!file_) {
        temporary_.clear();
        return failed("create", problem, errno);
    }
    // A replaced file keeps who may read it.
    if (exists) (void)::fchmod(::fileno(file_), existing.st_mode & 07777);
    return true;
}

bool OutputFile::write(const void* bytes, std::size_t count, std::string& problem)
{
    if (const int fault = injected_fault(WriteStep::Write)) return failed("write", problem, fault);
    errno = 0;
    // A zero count writes nothing, but still fails once the file is closed or discarded.
    if (!file_ || (count && std::fwrite(bytes, 1, count, file_) != count)) return failed("write", problem, errno);
    position_ += static_cast<std::int64_t>(count);
    return true;
}

bool OutputFile::write_at(std::int64_t offset, const void* bytes, std::size_t count, std::string& problem)
{
    if (const int fault = injected_fault(WriteStep::Write)) return failed("write", problem, fault);
    errno = 0;
    // After writing at `offset`, seeks back to position_ so the next write() appends at the end;
    // position_ itself is unchanged.
    if (!file_ || std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0 ||
        std::fwrite(bytes, 1, count, file_) != count || std::fseek(file_, static_cast<long>(position_), SEEK_SET) != 0)
        return failed("write", problem, errno);
    return true;
}

bool OutputFile::finish(std::string& problem)
{
    if (const int fault = injected_fault(WriteStep::Finish)) return failed("write", problem, fault);
    errno = 0;
    // Only a UserFile pays for fsync; a Cache is only flushed.
    if (!file_ || std::fflush(file_) != 0 || (kind_ == Kind::UserFile && ::fsync(::fileno(file_)) != 0))
        return failed("write", problem, errno);
    std::FILE* file = file_;
    // file_ is cleared before fclose so that failed()'s discard never closes the same FILE twice.
    file_ = nullptr;
    return std::fclose(file) == 0 ? true : failed("write", problem, errno);
}

bool OutputFile::commit(std::string& problem)
{
    if (const int fault = injected_fault(WriteStep::Rename)) return failed("write", problem, fault);
    errno = 0;
    // Refuses a file still open (finish not run) or already committed or discarded.
    if (file_ || temporary_.empty() || std::rename(temporary_.c_str(), path_.c_str()) != 0)
        return failed("write", problem, errno);
    temporary_.clear();
    return true;
}

bool OutputFile::close(std::string& problem) { return finish(problem) && commit(problem); }

bool commit_together(const std::vector<OutputFile*>& files, OutputFile& last, std::string& problem)
{
    // The list's first line is `last`, which undo_commit checks; then come the others in rename
    // order.
    std::string names = last.path() + "\n";
    for (const OutputFile* file : files) names += file->path() + "\n";
    // The list is named like a temporary of `last`, so remove_stale_temporaries finds its writer's
    // id in it and recognises the ".commit" ending.
    const std::string list = temporary_path(last.path()) + std::string(kCommitList);
    if (!write_whole_file(list, names, problem)) return false;
    bool done = true;
    // Renaming stops at the first failed commit; the list is removed whether or not every rename
    // succeeded.
    for (OutputFile* file : files) done = done && file->commit(problem);
    done = done && last.commit(problem);
    ::unlink(list.c_str());
    return done;
}

bool write_whole_file(const std::string& path, std::string_view bytes, std::string& problem)
{
    OutputFile file;
    return file.create(path, problem) && file.write(bytes.data(), bytes.size(), problem) && file.close(problem);
}

std::string temporary_path(const std::string& path)
{
    static std::atomic<unsigned> serial{0};
    const fs::path p(path);
    std::string name(1, '.');
    name += p.filename().string();
    name += kTemporaryMark;
    // The process id lets a later scan tell whether the writer still runs; the serial keeps two
    // temporaries of one path in one process apart.
    name += std::to_string(::getpid());
    name += '-';
    name += std::to_string(serial++);
    return (p.parent_path() / name).string();
}

void remove_stale_temporaries(const std::string& folder)
{
    std::error_code error;
    fs::directory_iterator it(folder.empty() ? "." : folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        const long pid = writer_of(name);
        std::error_code ignored;
        if (pid == 0) {
            if (old_style_folder(*it)) fs::remove_all(it->path(), ignored);
            continue;
        }
        // The running process's own temporaries are in use.
        if (pid == ::getpid()) continue;
        // kill with signal 0 only probes; any result except ESRCH (EPERM for another user's
        // process, say) means the writer may still run.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        if (name.ends_with(kCommitList)) undo_commit(it->path());
        fs::remove_all(it->path(), ignored);
    }
}

void set_write_fault(std::function<int(WriteStep)> fault) { write_fault() = std::move(fault); }

}  // namespace tk::platform
