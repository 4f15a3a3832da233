// The face of the simulated bench a bench test program runs through (sim_backend.h), and the
// pvsim_ control calls bound from that face's library: the program links none of them, so the
// one it loads first is the bench everything acts on. A new pvsim_ call gets its line in
// PV_SIM_CALLS.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/pvsim.h"
#include "tests/link/sim_backend.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace linktest {
namespace {

// The faces; their libraries' paths come from the build.
const SimBackend kFaces[] = {
    {"ftd2xx", PV_FTD2XX_SIM, "libftd2xx.so", PV_FTD2XX_SIM, PV_FTD2XX_SIM_LACKING, false, 0, false,
     false, "FT_Write", "FT_Read", "FT_GetQueueStatus", "FT_Open", "FT_Close", "FT_SetBitMode"},
#if defined(PV_FTDI1_SIM)
    {"libftdi1", PV_FTDI1_SIM, "libftdi1.so.2", PV_FTDI1_SIM, PV_FTDI1_SIM_LACKING, true, 0, false,
     false, "ftdi_write_data", "usb_bulk_in", "usb_bulk_in", "ftdi_usb_open_dev", "ftdi_usb_close",
     "ftdi_set_bitmode"},
#endif
#if defined(PV_USB_SIM)
    // Debian's libftdi1 over the simulated libusb: counted as libusb sees it. The library
    // lacking a function is the simulated libftdi1's, as no real one lacks any.
    {"libusb", PV_USB_SIM, "libftdi1.so.2", PV_SYSTEM_LIBFTDI1, PV_FTDI1_SIM_LACKING, true, 4096,
     true, true, "usb_bulk_out", "usb_bulk_in", "usb_bulk_in", "libusb_claim_interface",
     "libusb_release_interface", "sio_set_bitmode"},
#endif
};

#if !defined(_WIN32)
// The dlopen handle of the chosen face's bench library, written in Choose and read by Bound.
// Nothing closes it, so the function pointers the forwarders keep stay valid to the end of the
// run. The null here is a constant initializer, so a Choose that runs early, during another file's
// static initialization, does not have its handle overwritten later.
void* g_bench = nullptr;
#endif

// Either returns an entry of kFaces, which lives as long as the program, or ends the process with
// status 2; callers need no failure check.
const SimBackend& Choose() {
    const char* wanted = std::getenv("PV_TEST_FACE");
    // Set but empty counts as unset, so PV_TEST_FACE= also gives "ftd2xx".
    if (wanted == nullptr || *wanted == '\0') {
        wanted = "ftd2xx";
    }
    for (size_t i = 0; i < sizeof kFaces / sizeof *kFaces; ++i) {
        // An exact, case-sensitive match: "LibUSB" does not select "libusb".
        if (std::strcmp(kFaces[i].name, wanted) != 0) {
            continue;
        }
#if !defined(_WIN32)
        // RTLD_LOCAL keeps the library's pvsim_ symbols out of the global scope, where they would
        // share names with the forwarders below; they are reached through this handle alone. For
        // the "libusb" face the handle is the simulated libusb's, not libftdi1's.
        g_bench = dlopen(kFaces[i].benchLibrary, RTLD_NOW | RTLD_LOCAL);
        if (g_bench == nullptr) {
            std::fprintf(stderr, "PV_TEST_FACE=%s: %s\n", wanted, dlerror());
            std::exit(2);
        }
#endif
        return kFaces[i];
    }
    // Reached for a misspelt name, and also for a face whose path macro the build did not define,
    // since its entry is then absent from kFaces.
    std::fprintf(stderr, "PV_TEST_FACE=%s: no such face of the simulated bench\n", wanted);
    std::exit(2);
}

}  // namespace

// The function-local static makes the first caller run Choose, even from another file's static
// initializer such as kBackend's. Changing PV_TEST_FACE after that has no effect.
const SimBackend& ChosenFace() {
    static const SimBackend& face = Choose();
    return face;
}

}  // namespace linktest

#if !defined(_WIN32)

namespace {

// The bench library's function of that name, found once.
template <typename Function>
Function* Bound(const char* name) {
    // Called for its side effect: g_bench must be set before the lookup, even when a pvsim_ call
    // comes first. With glibc a null handle means RTLD_DEFAULT, which would search the program's
    // global scope instead of the bench.
    linktest::ChosenFace();
    void* found = dlsym(linktest::g_bench, name);
    if (found == nullptr) {
        std::fprintf(stderr, "the simulated bench lacks %s\n", name);
        std::abort();
    }
    // dlsym matches by name alone, so the type rests on the signature given in PV_SIM_CALLS; it
    // has to agree with the library's.
    return reinterpret_cast<Function*>(found);
}

}  // namespace

// Each entry is result type, name, parameter list, argument list. The inner parentheses keep a
// list with commas together as one macro argument, and the last list must repeat the parameter
// names in order.
#define PV_SIM_CALLS(X)                                                                      \
    X(void, pvsim_reset, (void), ())                                                         \
    X(int, pvsim_configure, (const char* ini_text), (ini_text))                              \
    X(int, pvsim_chip_read, (int slave_byte, int reg, unsigned char* dst, int count),        \
      (slave_byte, reg, dst, count))                                                         \
    X(int, pvsim_chip_write, (int slave_byte, int reg, const unsigned char* src, int count), \
      (slave_byte, reg, src, count))                                                         \
    X(int, pvsim_set_fault, (const char* name, long value), (name, value))                   \
    X(int, pvsim_chip_fault, (int slave_byte, const char* name, long value),                 \
      (slave_byte, name, value))                                                             \
    X(void, pvsim_clear_records, (void), ())                                                 \
    X(long, pvsim_calls, (const char* entry_point), (entry_point))                           \
    X(long, pvsim_bytes_written, (void), ())                                                 \
    X(long, pvsim_bytes_read, (void), ())                                                    \
    X(double, pvsim_bus_time_us, (void), ())                                                 \
    X(double, pvsim_last_write_bus_time_us, (void), ())                                      \
    X(double, pvsim_reply_wait_us, (void), ())                                               \
    X(const char*, pvsim_trace_text, (void), ())                                             \
    X(const char*, pvsim_bus_log, (void), ())                                                \
    X(int, pvsim_violation_count, (void), ())                                                \
    X(int, pvsim_timing_violation_count, (void), ())                                         \
    X(const char*, pvsim_timing_violation, (int index), (index))                             \
    X(int, pvsim_replug, (int last), (last))                                                 \
    X(const char*, pvsim_violation, (int index), (index))                                    \
    X(int, pvsim_low_pins, (int adapter_index), (adapter_index))                             \
    X(void, pvsim_reply_timing, (int on), (on))                                              \
    X(int, pvsim_usb_latency_us, (long us), (us))                                            \
    X(int, pvsim_pin_command_ns, (long ns), (ns))                                            \
    X(void, pvsim_freeze_time, (int frozen), (frozen))                                       \
    X(void, pvsim_advance_ms, (long ms), (ms))                                               \
    X(void, pvsim_seed, (unsigned start), (start))                                           \
    X(int, pvsim_touch, (int slave_byte, int port, int counts), (slave_byte, port, counts))

// For pvsim_calls this gives long pvsim_calls(const char* entry_point), whose body looks up
// "pvsim_calls" on its first call, keeps the pointer and returns function(entry_point). A function
// the bench lacks therefore aborts only when it is first called, not at start. The same return
// works for void entries, as C++ lets a void function return a void expression.
#define PV_SIM_FORWARD(result, name, params, args)                \
    extern "C" result name params {                               \
        static const auto function = Bound<result params>(#name); \
        return function args;                                     \
    }
PV_SIM_CALLS(PV_SIM_FORWARD)
#undef PV_SIM_FORWARD

#endif
