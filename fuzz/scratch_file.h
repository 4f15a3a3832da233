#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

// A file of the fuzz target's own for the contents it reads through a path, made once per
// process: in memory (/dev/shm) where there is such a file system, so every input's write and
// read cost little, else in the temporary folder.
inline std::string MakeScratchFile(const char* stem) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::is_directory("/dev/shm", error)
                                             ? std::filesystem::path("/dev/shm")
                                             : std::filesystem::temp_directory_path();
    std::string name = (folder / (std::string(stem) + "-XXXXXX")).string();
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        abort();
    }
    close(fd);
    return name;
}
