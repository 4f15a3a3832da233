#pragma once

#include <signal.h>
#include <sys/resource.h>

// While it lives, no file of the process grows: every write that would lengthen a regular
// file fails (EFBIG), as on a full disk. Devices are no stand-in, since the program refuses to
// log into anything but a regular file.
class FullDisk {
public:
    FullDisk() {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // Past the limit the system would send SIGXFSZ, which ends the process.
        savedSignal_ = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit none = saved_;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~FullDisk() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, savedSignal_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    struct rlimit saved_ {};
    void (*savedSignal_)(int) = nullptr;
};
