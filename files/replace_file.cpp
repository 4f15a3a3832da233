#include "files/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <system_error>

#include "files/file_names.h"
#include "files/regular_file_reader.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

SaveStepHook g_hook = nullptr;

void Step(SaveStep step, const std::string& path) {
    if (g_hook != nullptr) {
        g_hook(step, path);
    }
}

constexpr std::string_view kNewMark = ".pvtool-new";
constexpr size_t kUniqueLetters = 8;

// Eight letters no other save picks: the engine starts once per process from the system's
// randomness, the process and the time.
std::string UniqueLetters() {
    static std::mt19937_64 engine = [] {
        std::random_device device;
#if defined(_WIN32)
        const uint64_t process = GetCurrentProcessId();
#else
        const uint64_t process = static_cast<uint64_t>(::getpid());
#endif
        const uint64_t now =
            static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        const uint64_t start = (uint64_t{device()} << 32 | device()) ^ (process << 40) ^ now;
        return std::mt19937_64(start);
    }();
    constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string letters;
    for (size_t i = 0; i < kUniqueLetters; ++i) {
        letters += kLetters[engine() % (sizeof kLetters - 1)];
    }
    return letters;
}

// ".<name>.pvtool-new-<letters>" beside the target.
std::string TemporaryName(const fs::path& target) {
    fs::path temporary = target.parent_path();
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "." + std::string.
    std::string name = ".";
    name += target.filename().string();
    name += kNewMark;
    name += '-';
    name += UniqueLetters();
    temporary /= name;
    return temporary.string();
}

// What a save of ours leaves when it is ended before its rename: the names above, and the
// one fixed name earlier versions used.
bool IsLeftoverName(const std::string& name) {
    if (name.empty() || name[0] != '.') {
        return false;
    }
    const size_t mark = name.rfind(kNewMark);
    if (mark == std::string::npos || mark == 0) {
        return false;
    }
    const size_t after = mark + kNewMark.size();
    return after == name.size() ||
           (after + 1 + kUniqueLetters == name.size() && name[after] == '-');
}

std::string FolderOf(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

// A failure with the path and the reason for it: what the target is, or the system's text.
FileWriteStatus Failed(FileWriteStatus status, const std::string& path, int error, const char* what,
                       std::string* reason) {
    if (reason != nullptr) {
        *reason = path + ": " + (what != nullptr ? what : std::strerror(error != 0 ? error : EIO));
    }
    return status;
}

// A target as it stands before the save, and its new file while that is made.
struct NewFile {
    std::string target;  // the file replaced: links followed
    bool exists = false;
#if defined(_WIN32)
    struct _stat64 existing {};
#else
    struct stat existing {};
#endif
    int fd = -1;
    std::string name;            // where the new file stands now; empty while it is unnamed
    int error = 0;               // the system's reason of the last failure
    const char* what = nullptr;  // or what the target is, when that was the failure
};

#if defined(_WIN32)

bool Examine(const std::string& path, bool replacing, NewFile* file, FileWriteStatus* status) {
    file->target = path;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    *status = FileWriteStatus::CreateFailed;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        file->what = "is a folder";
        return false;
    }
    if (replacing && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        file->what = "is read-only";
        return false;
    }
    if (_stat64(path.c_str(), &file->existing) == 0) {
        if ((file->what = NotRegularText(file->existing.st_mode)) != nullptr) {
            return false;
        }
        file->exists = replacing;
    }
    return true;
}

// Windows deletes no file that is open, so a leftover whose save still runs stays.
void RemoveLeftovers(const std::string& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (IsLeftoverName(it->path().filename().string())) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

bool Create(NewFile* file, bool) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TemporaryName(file->target);
        file->fd =
            _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (file->fd >= 0) {
            file->name = name;
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    file->error = errno;
    return false;
}

bool Fill(NewFile* file, std::string_view bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const size_t chunk = bytes.size() - done > 0x40000000 ? 0x40000000 : bytes.size() - done;
        const int n = _write(file->fd, bytes.data() + done, static_cast<unsigned>(chunk));
        if (n <= 0) {
            file->error = errno;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (_commit(file->fd) != 0) {
        file->error = errno;
        return false;
    }
    return true;
}

bool GiveName(NewFile*) {
    return true;  // named from the start
}

bool MoveTo(NewFile* file, const std::string& to, bool replace) {
    // Windows moves no open file: the new one is closed first.
    if (file->fd >= 0) {
        _close(file->fd);
        file->fd = -1;
    }
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (MoveFileExA(file->name.c_str(), to.c_str(), flags) == 0) {
        file->error = GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS
                          ? EEXIST
                          : EACCES;
        return false;
    }
    file->name = to;
    return true;
}

bool NameExists(const std::string& name) {
    return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void FlushFolder(const std::string&) {}

void Finish(NewFile* file) {
    if (file->fd >= 0) {
        _close(file->fd);
        file->fd = -1;
    }
}

void Abandon(NewFile* file) {
    Finish(file);
    if (!file->name.empty()) {
        _unlink(file->name.c_str());
        file->name.clear();
    }
}

#else

// The file a chain of symlinks ends at (which need not exist yet), or false on a loop.
bool FollowLinks(const std::string& path, std::string* target, int* error) {
    fs::path current(path);
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(current, ec))) {
            *target = current.string();
            return true;
        }
        const fs::path link = fs::read_symlink(current, ec);
        if (ec) {
            *error = ec.value();
            return false;
        }
        current = link.is_absolute() ? link : current.parent_path() / link;
    }
    *error = ELOOP;
    return false;
}

// A new file of its own is made beside its name: links there are only names taken.
bool Examine(const std::string& path, bool replacing, NewFile* file, FileWriteStatus* status) {
    *status = FileWriteStatus::CreateFailed;
    if (!replacing) {
        file->target = path;
    } else if (!FollowLinks(path, &file->target, &file->error)) {
        return false;
    }
    // The target is looked at, never opened: opening a FIFO would wait for a reader.
    file->exists = ::stat(file->target.c_str(), &file->existing) == 0;
    if (!file->exists) {
        return true;
    }
    if ((file->what = NotRegularText(file->existing.st_mode)) != nullptr) {
        return false;
    }
    // A file made read-only stays so, even for a user whom the permissions do not bind.
    if (replacing && (file->existing.st_mode & 0222) == 0) {
        file->what = "is read-only";
        return false;
    }
    if (replacing && ::access(file->target.c_str(), W_OK) != 0) {
        file->error = errno;
        return false;
    }
    // A new file of its own takes nothing of a file it passes over.
    file->exists = replacing;
    return true;
}

// A leftover is removed only when no save holds its lock: its program ended before the rename.
void RemoveLeftovers(const std::string& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().string();
        if (!IsLeftoverName(it->path().filename().string())) {
            continue;
        }
        const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat opened {};
        struct stat named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
            S_ISREG(opened.st_mode) && ::lstat(name.c_str(), &named) == 0 &&
            named.st_ino == opened.st_ino && named.st_dev == opened.st_dev) {
            ::unlink(name.c_str());
        }
        ::close(fd);
    }
}

// The new file, locked so that no other save takes it for a leftover. Unnamed where the
// folder's file system allows, else at a temporary name.
bool Create(NewFile* file, bool unnamed) {
    const std::string folder = FolderOf(file->target);
#if defined(O_TMPFILE)
    if (unnamed) {
        file->fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (file->fd >= 0) {
            ::flock(file->fd, LOCK_EX);
            return true;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            file->error = errno;
            return false;
        }
    }
#else
    (void)unnamed;
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TemporaryName(file->target);
        file->fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file->fd >= 0) {
            ::flock(file->fd, LOCK_EX);
            file->name = name;
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    file->error = errno;
    return false;
}

bool WriteAll(int fd, std::string_view bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
    }
    return true;
}

// Writes, gives the target's owner and permissions and flushes; the descriptor stays open.
bool Fill(NewFile* file, std::string_view bytes) {
    if (file->exists) {
        // The owner where the system lets us (root, or a group the user is in), never failing
        // the save; the mode after it, as a change of owner clears the set-id bits.
        if (::fchown(file->fd, file->existing.st_uid, file->existing.st_gid) != 0) {
            [[maybe_unused]] const int group =
                ::fchown(file->fd, static_cast<uid_t>(-1), file->existing.st_gid);
        }
        if (::fchmod(file->fd, file->existing.st_mode & 07777) != 0) {
            file->error = errno;
            return false;
        }
    }
    if (!WriteAll(file->fd, bytes) || ::fsync(file->fd) != 0) {
        file->error = errno;
        return false;
    }
    return true;
}

// Links an unnamed file at name; false with EEXIST when the name is taken.
bool LinkUnnamed(NewFile* file, const std::string& name) {
    // Naming an open file needs /proc (or, with AT_EMPTY_PATH, a privilege): tried both ways.
    if (::linkat(file->fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(file->fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// The temporary name the rename starts from.
bool GiveName(NewFile* file) {
    if (!file->name.empty()) {
        return true;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TemporaryName(file->target);
        if (LinkUnnamed(file, name)) {
            file->name = name;
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    file->error = errno;
    return false;
}

// Puts the new file at to: over what stands there (replace) or only where nothing does.
bool MoveTo(NewFile* file, const std::string& to, bool replace) {
    bool moved = false;
    if (replace) {
        moved = ::rename(file->name.c_str(), to.c_str()) == 0;
    } else if (file->name.empty()) {
        moved = LinkUnnamed(file, to);
    } else if (::link(file->name.c_str(), to.c_str()) == 0) {
        ::unlink(file->name.c_str());
        moved = true;
    }
    if (!moved) {
        file->error = errno;
        return false;
    }
    file->name = to;
    return true;
}

bool NameExists(const std::string& name) {
    struct stat info {};
    return ::lstat(name.c_str(), &info) == 0 || errno != ENOENT;
}

// The rename reaches the disk only with the folder's entry.
void FlushFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Closing gives up the lock.
void Finish(NewFile* file) {
    if (file->fd >= 0) {
        ::close(file->fd);
        file->fd = -1;
    }
}

void Abandon(NewFile* file) {
    if (!file->name.empty()) {
        ::unlink(file->name.c_str());
        file->name.clear();
    }
    Finish(file);
}

#endif

// Examines, creates, writes and flushes one new file.
FileWriteStatus Prepare(const std::string& path, std::string_view bytes, bool unnamed,
                        bool replacing, NewFile* file) {
    if (path.empty()) {
        file->error = ENOENT;
        return FileWriteStatus::CreateFailed;
    }
    FileWriteStatus status = FileWriteStatus::Ok;
    if (!Examine(path, replacing, file, &status)) {
        return status;
    }
    RemoveLeftovers(FolderOf(file->target));
    if (!Create(file, unnamed)) {
        return FileWriteStatus::CreateFailed;
    }
    Step(SaveStep::Created, path);
    if (!Fill(file, bytes)) {
        Abandon(file);
        return FileWriteStatus::WriteFailed;
    }
    Step(SaveStep::Written, path);
    return FileWriteStatus::Ok;
}

FileWriteStatus Replace(const std::vector<FileToWrite>& files, bool unnamed, size_t* failed,
                        std::string* reason) {
    std::vector<NewFile> made(files.size());
    const auto fail = [&](size_t i, FileWriteStatus status) {
        for (NewFile& file : made) {
            Abandon(&file);
        }
        if (failed != nullptr) {
            *failed = i;
        }
        return Failed(status, files[i].path, made[i].error, made[i].what, reason);
    };
    for (size_t i = 0; i < files.size(); ++i) {
        const FileWriteStatus status =
            Prepare(files[i].path, files[i].bytes, unnamed, true, &made[i]);
        if (status != FileWriteStatus::Ok) {
            return fail(i, status);
        }
        if (!GiveName(&made[i])) {
            return fail(i, FileWriteStatus::WriteFailed);
        }
        Step(SaveStep::Named, files[i].path);
    }
    std::set<std::string> folders;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!MoveTo(&made[i], made[i].target, true)) {
            return fail(i, FileWriteStatus::WriteFailed);
        }
        made[i].name.clear();  // the target's now
        Step(SaveStep::Placed, files[i].path);
        folders.insert(FolderOf(made[i].target));
    }
    for (const std::string& folder : folders) {
        FlushFolder(folder);
    }
    for (NewFile& file : made) {
        Finish(&file);
    }
    return FileWriteStatus::Ok;
}

}  // namespace

const char* FileWriteStatusText(FileWriteStatus status) {
    switch (status) {
        case FileWriteStatus::CreateFailed:
            return "Create file failed";
        case FileWriteStatus::WriteFailed:
            return "Failed to write file.";
        case FileWriteStatus::Ok:
            break;
    }
    return "";
}

FileWriteStatus ReplaceWholeFile(const std::string& path, std::string_view bytes,
                                 std::string* reason) {
    return Replace({{path, bytes}}, true, nullptr, reason);
}

FileWriteStatus ReplaceWholeFileThroughNamedFile(const std::string& path, std::string_view bytes,
                                                 std::string* reason) {
    return Replace({{path, bytes}}, false, nullptr, reason);
}

FileWriteStatus ReplaceFilesTogether(const std::vector<FileToWrite>& files, size_t* failed,
                                     std::string* reason) {
    return Replace(files, true, failed, reason);
}

FileWriteStatus WriteNumberedFiles(std::vector<FileToWrite>* files, size_t* failed,
                                   std::string* reason) {
    std::vector<NewFile> made(files->size());
    const auto fail = [&](size_t i, FileWriteStatus status) {
        for (NewFile& file : made) {
            Abandon(&file);
        }
        if (failed != nullptr) {
            *failed = i;
        }
        return Failed(status, (*files)[i].path, made[i].error, made[i].what, reason);
    };
    for (size_t i = 0; i < files->size(); ++i) {
        const FileWriteStatus status =
            Prepare((*files)[i].path, (*files)[i].bytes, true, false, &made[i]);
        if (status != FileWriteStatus::Ok) {
            return fail(i, status);
        }
    }
    size_t placed = 0;
    for (int number = 1; number <= kMaxNameNumber && placed < made.size(); ++number) {
        bool free = true;
        for (const FileToWrite& file : *files) {
            free = free && !NameExists(NumberedName(file.path, number));
        }
        if (!free) {
            continue;
        }
        // Another program may take a name between the look and the link: then the ones placed
        // move on with the next number.
        for (placed = 0; placed < made.size(); ++placed) {
            if (!MoveTo(&made[placed], NumberedName((*files)[placed].path, number), false)) {
                if (made[placed].error != EEXIST) {
                    return fail(placed, FileWriteStatus::WriteFailed);
                }
                break;
            }
            Step(SaveStep::Placed, (*files)[placed].path);
        }
    }
    if (placed < made.size()) {
        made[0].error = EEXIST;
        return fail(0, FileWriteStatus::CreateFailed);
    }
    std::set<std::string> folders;
    for (size_t i = 0; i < made.size(); ++i) {
        (*files)[i].path = made[i].name;
        made[i].name.clear();
        folders.insert(FolderOf((*files)[i].path));
    }
    for (const std::string& folder : folders) {
        FlushFolder(folder);
    }
    for (NewFile& file : made) {
        Finish(&file);
    }
    return FileWriteStatus::Ok;
}

FileWriteStatus SaveChosenFiles(std::vector<FileToWrite>* files, size_t* failed,
                                std::string* reason) {
    std::error_code ec;
    if (!files->empty() && fs::exists(fs::symlink_status(files->back().path, ec))) {
        return ReplaceFilesTogether(*files, failed, reason);
    }
    return WriteNumberedFiles(files, failed, reason);
}

void SetSaveStepHook(SaveStepHook hook) {
    g_hook = hook;
}
