#include "platform/files/output_file.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace tk::platform {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTemporaryMark = ".partial-";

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
    if (name.empty() || name[0] != '.' || mark == std::string::npos) return 0;
    const char* digits = name.c_str() + mark + kTemporaryMark.size();
    char* end = nullptr;
    const long pid = std::strtol(digits, &end, 10);
    return end != digits && *end == '-' && pid > 0 ? pid : 0;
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
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool OutputFile::failed(const char* what, std::string& problem, int error)
{
    problem = std::string("cannot ") + what + " " + path_ + ": " + (error ? std::strerror(error) : "write failed");
    discard();
    return false;
}

bool OutputFile::create(const std::string& path, std::string& problem)
{
    discard();
    path_ = final_path(path);
    position_ = 0;
    struct stat existing {};
    const bool exists = ::stat(path_.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        problem = "cannot write " + path_ + ": it is not a regular file";
        return false;
    }
    remove_stale_temporaries(fs::path(path_).parent_path().string());
    temporary_ = temporary_path(path_);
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
    if (!file_ || (count && std::fwrite(bytes, 1, count, file_) != count)) return failed("write", problem, errno);
    position_ += static_cast<std::int64_t>(count);
    return true;
}

bool OutputFile::write_at(std::int64_t offset, const void* bytes, std::size_t count, std::string& problem)
{
    if (const int fault = injected_fault(WriteStep::Write)) return failed("write", problem, fault);
    errno = 0;
    if (!file_ || std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0 ||
        std::fwrite(bytes, 1, count, file_) != count || std::fseek(file_, static_cast<long>(position_), SEEK_SET) != 0)
        return failed("write", problem, errno);
    return true;
}

bool OutputFile::finish(std::string& problem)
{
    if (const int fault = injected_fault(WriteStep::Finish)) return failed("write", problem, fault);
    errno = 0;
    if (!file_ || std::fflush(file_) != 0 || ::fsync(::fileno(file_)) != 0) return failed("write", problem, errno);
    std::FILE* file = file_;
    file_ = nullptr;
    return std::fclose(file) == 0 ? true : failed("write", problem, errno);
}

bool OutputFile::commit(std::string& problem)
{
    if (const int fault = injected_fault(WriteStep::Rename)) return failed("write", problem, fault);
    errno = 0;
    if (file_ || temporary_.empty() || std::rename(temporary_.c_str(), path_.c_str()) != 0)
        return failed("write", problem, errno);
    temporary_.clear();
    return true;
}

bool OutputFile::close(std::string& problem) { return finish(problem) && commit(problem); }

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
        const long pid = writer_of(it->path().filename().string());
        if (pid == 0 || pid == ::getpid()) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code ignored;
        fs::remove_all(it->path(), ignored);
    }
}

void set_write_fault(std::function<int(WriteStep)> fault) { write_fault() = std::move(fault); }

}  // namespace tk::platform
