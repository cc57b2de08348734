#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tk::platform {

// A file the user keeps, written under a hidden temporary name beside its final one and
// renamed over it only when complete and on the disk, so a crash, a kill or a full disk
// leaves the previous file as it was and nothing half-written under the final name.
// Failures are told as one line naming the final path and the system's reason ("cannot
// write X: No space left on device"); the temporary is removed then, and whenever the
// object goes without a commit.
class OutputFile {
public:
    // A cache the program can make again needs neither the trip to the disk nor the
    // folder's clean-up at every file (its writer clears the folder once).
    enum class Kind { UserFile, Cache };

    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Starts the temporary of `path`; false with `problem` set when it cannot be, or when
    // `path` names something other than a regular file (a device, a FIFO, a folder).
    bool create(const std::string& path, std::string& problem, Kind kind = Kind::UserFile);
    bool write(const void* bytes, std::size_t count, std::string& problem);
    bool write_at(std::int64_t offset, const void* bytes, std::size_t count, std::string& problem);
    // Flushes the temporary to the disk and closes it; a failure there (a full disk) is a
    // failure too.
    bool finish(std::string& problem);
    // Renames the finished temporary to the final path. Files that only make sense
    // together are all finished before any is committed.
    bool commit(std::string& problem);
    // finish() and commit().
    bool close(std::string& problem);

    std::int64_t position() const { return position_; }
    const std::string& path() const { return path_; }

private:
    bool failed(const char* what, std::string& problem, int error);
    void discard();

    std::FILE* file_ = nullptr;
    std::string path_;
    std::string temporary_;
    std::int64_t position_ = 0;
    Kind kind_ = Kind::UserFile;
};

// Renames finished files that only make sense together, `last` after the others (a bank's
// sample files, then its descriptor). A hidden list of them is on the disk before the first
// rename and gone after the last, so that when a kill comes between two renames, the next
// remove_stale_temporaries of the folder removes the files the list names unless `last`
// is in its place.
bool commit_together(const std::vector<OutputFile*>& files, OutputFile& last, std::string& problem);

// `bytes` as the whole of the file `path`, through an OutputFile.
bool write_whole_file(const std::string& path, std::string_view bytes, std::string& problem);

// The hidden name beside `path` under which this process writes it (".name.partial-PID-N"),
// for a folder built the same way.
std::string temporary_path(const std::string& path);

// Removes the temporaries in `folder` whose writer no longer runs (a killed or crashed
// one's), files and folders alike, and the files of a commit_together that such a writer
// left half done. Folders of the older ".name.partial-XXXXXX" form, which name no writer,
// go once nobody has touched them for an hour.
void remove_stale_temporaries(const std::string& folder);

// For tests: called before each write, flush and rename of every OutputFile; a nonzero
// result fails that step with this error number, as a full disk would. Empty: no faults.
enum class WriteStep { Write, Finish, Rename };
void set_write_fault(std::function<int(WriteStep)> fault);

}  // namespace tk::platform
