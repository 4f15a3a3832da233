#pragma once

// Which face of the simulated bench a test program runs through. The bench test programs are
// built once and run once per face, the face chosen by PV_TEST_FACE (CTest sets it per run):
// - "ftd2xx" (or unset): the simulated libftd2xx.so, bound through the vendor path;
// - "libftdi1": the simulated libftdi1.so.2, bound through the libftdi1 backend;
// - "libusb": the simulated libusb-1.0.so.0 under the machine's own libftdi1.so.2, bound
//   through the libftdi1 backend.
// The face's simulated library is loaded before anything is bound, so the binding's dlopen of
// the bare library name (or libftdi1's of libusb) finds that copy, and the pvsim_ calls of the
// program go to its bench (tests/link/sim_face.cpp). On Windows there is the vendor face alone,
// linked with the program.

#include <cstring>

#include "link/ftd2xx_binding.h"
#include "link/ftdi1_backend.h"

namespace linktest {

struct SimBackend {
    const char* name;
    const char* benchLibrary;  // the simulated library that holds this face's bench
    const char* libraryFile;   // the bare file name the binding loads
    const char* libraryPath;   // where that library is on this machine
    const char* lackingPath;   // a library of that kind lacking a function the binding needs
    bool libftdi1;             // bound through the libftdi1 backend
    // How this face's library writes: 0, one USB write per FT_Write; else it splits a write
    // into USB transfers of this many bytes (libftdi1's own write chunk).
    int writeChunk;
    // A write the adapter takes only part of fails whole (libftdi1 over USB: the transfer
    // times out) instead of reporting the part taken.
    bool shortWriteFails;
    // An unplugged channel takes the other channels of its USB device along, as on the USB;
    // the simulated libraries leave them listed.
    bool wholeDeviceLeaves;
    // What pvsim_calls counts per exchange: the USB write, and the USB read (for libftdi1 the
    // bulk-in transfers its reads make, one per look at the receive queue when it is empty).
    const char* writeCall;
    const char* readCall;
    const char* queueLook;
    const char* openCall;
    const char* closeCall;
    const char* setBitModeCall;
};

// The face of this run; an unknown PV_TEST_FACE ends the program with a line on stderr.
const SimBackend& ChosenFace();

inline const SimBackend& kBackend = ChosenFace();

// The face binds a library of the machine's (libftdi1 on the simulated libusb), not one of the
// bench's own: what only the simulated library can be made to do cannot be had through it.
inline bool BindsTheMachinesLibrary() {
    return std::strcmp(kBackend.libraryPath, kBackend.benchLibrary) != 0;
}

// Binds through this face's backend only, so an adapter library installed on the machine
// never takes part; nullptr gives the bare library name back.
inline void UseSimulatedLibrary(const char* path = nullptr) {
    if (kBackend.libftdi1) {
        SetAdapterLibraryChoice(AdapterLibraryChoice::LibFtdi1Only);
        SetFtdi1LibraryName(path);
    } else {
        SetAdapterLibraryChoice(AdapterLibraryChoice::Ftd2xxOnly);
        SetFtd2xxLibraryName(path);
    }
}

// Back to what the program does when started: the environment's choice, default names.
inline void ForgetSimulatedLibrary() {
    SetFtdi1LibraryName(nullptr);
    SetFtd2xxLibraryName(nullptr);
    SetAdapterLibraryChoice(AdapterLibraryChoice::FromEnvironment);
}

}  // namespace linktest
