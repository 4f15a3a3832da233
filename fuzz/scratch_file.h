#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

// A file of the fuzz target's own for the contents it reads through a path, made once per
// process (a static of the target) and removed when the process ends normally: in memory
// (/dev/shm) where there is such a file system, so every input's write and read cost little,
// else in the temporary folder.
class ScratchFile {
public:
    explicit ScratchFile(const char* stem) {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::is_directory("/dev/shm", error)
                                                 ? std::filesystem::path("/dev/shm")
                                                 : std::filesystem::temp_directory_path();
        path_ = (folder / (std::string(stem) + "-XXXXXX")).string();
        const int fd = mkstemp(path_.data());
        if (fd < 0) {
            abort();
        }
        close(fd);
    }
    ~ScratchFile() {
        std::error_code error;
        std::filesystem::remove(path_, error);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};
