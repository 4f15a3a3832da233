#pragma once

// Which face of the simulated bench a test program runs through. Each bench test program is
// built twice from the same sources: once linked with the simulated libftd2xx.so and bound
// through the vendor path, once (PV_TEST_LIBFTDI1) linked with the simulated libftdi1.so.2
// and bound through the libftdi1 backend. In both the binding's dlopen of the bare library
// name finds the copy the program already has loaded, so the pvsim_ calls act on its bench.

#include "link/ftd2xx_binding.h"
#include "link/ftdi1_backend.h"

namespace linktest {

struct SimBackend {
    const char* name;
    const char* libraryFile;  // the bare file name the binding loads
    // What pvsim_calls counts per exchange: the USB write, and the USB read (for libftdi1 the
    // bulk-in transfers its reads make, one per look at the receive queue when it is empty).
    const char* writeCall;
    const char* readCall;
    const char* queueLook;
    const char* openCall;
    const char* closeCall;
    const char* setBitModeCall;
};

#if defined(PV_TEST_LIBFTDI1)
inline constexpr SimBackend kBackend{"libftdi1",       "libftdi1.so.2",   "ftdi_write_data",
                                     "usb_bulk_in",    "usb_bulk_in",     "ftdi_usb_open_dev",
                                     "ftdi_usb_close", "ftdi_set_bitmode"};
#else
inline constexpr SimBackend kBackend{"ftd2xx",   "libftd2xx.so",      "FT_Write",
                                     "FT_Read",  "FT_GetQueueStatus", "FT_Open",
                                     "FT_Close", "FT_SetBitMode"};
#endif

// Binds through this program's backend only, so an adapter library installed on the machine
// never takes part; nullptr gives the bare library name back.
inline void UseSimulatedLibrary(const char* path = nullptr) {
#if defined(PV_TEST_LIBFTDI1)
    SetAdapterLibraryChoice(AdapterLibraryChoice::LibFtdi1Only);
    SetFtdi1LibraryName(path);
#else
    SetAdapterLibraryChoice(AdapterLibraryChoice::Ftd2xxOnly);
    SetFtd2xxLibraryName(path);
#endif
}

// Back to what the program does when started: the environment's choice, default names.
inline void ForgetSimulatedLibrary() {
    SetFtdi1LibraryName(nullptr);
    SetFtd2xxLibraryName(nullptr);
    SetAdapterLibraryChoice(AdapterLibraryChoice::FromEnvironment);
}

}  // namespace linktest
