#pragma once

#include <string>

#include "link/ftd2xx_binding.h"

// The twelve D2XX entry points served over libftdi1, the open-source FTDI library Linux
// distributions ship (Debian libftdi1-2, "libftdi1.so.2"), loaded at run time so that neither
// building nor starting the program needs it. Everything above the binding runs unchanged:
// - FT_ListDevices counts channels, not USB devices: a dual or quad chip (bcdDevice 0x500,
//   0x700, 0x800) lists as two or four, in USB order, the way the vendor library lists them.
// - FT_Open opens one channel. The kernel's ftdi_sio driver is detached from that channel and,
//   from libftdi1 1.5 on, given back when it is closed again (libftdi1's detach-and-reattach
//   mode: its ftdi_set_module_detach_mode where it has one, on 1.5 its context's member); 1.4
//   knows no such mode and keeps its default, detaching the driver for good.
// - FT_GetDeviceInfo gives the USB product string, and for a multi-channel chip a blank and the
//   channel letter ("FT2232H MiniModule A"); the serial number with the letter appended; the
//   type from the USB device's bcdDevice, as libftdi1 tells the chips (0x700 FT2232H is 6, 0x800
//   FT4232H 7, 0x900 FT232H 8, ...);
//   the ID as USB vendor << 16 | product.
// - FT_GetQueueStatus and FT_Read are served from a small queue filled by libftdi1 reads that
//   never ask for more than has arrived, so no read waits for the adapter's latency timer. On
//   libftdi1 1.4 and 1.5 the queue takes every byte libftdi1 holds, read from its buffer count
//   (the one member of its ftdi_context read, where these versions lay it out alike); on a
//   later version, whose layout is not known, it takes one byte a look through its calls
//   alone, so a look never shows more replies than are still to be read.
// - Failures come back as D2XX statuses: a channel that cannot be opened (busy, no access)
//   FT_DEVICE_NOT_OPENED, an index past the list FT_DEVICE_NOT_FOUND, a failed transfer
//   FT_IO_ERROR. FT_SetEventNotification has no libftdi1 counterpart: FT_NOT_SUPPORTED.

// Loads libftdi1 and fills *record with the backend's entry points. Returns the library
// handle, or nothing: for a library that cannot be loaded *failure holds "LoadLibrary(...)
// failed(code)"; one that lacks a function it needs is unloaded again and leaves *failure
// empty; one older than 1.4 (ftdi_get_library_version) is unloaded again with "<file> is
// libftdi1 M.m; libftdi1 1.4 or later is needed". On Windows there is no libftdi1 to load:
// nothing, and no failure text.
void* LoadFtdi1Backend(Ftd2xxBinding* record, std::string* failure);

// Frees the backend's state and unloads the library; only while no channel is open.
void ReleaseFtdi1Backend(void* library);

// For tests: the library file to load, by path or bare name (nullptr = "libftdi1.so.2"). Takes
// effect at the next binding.
void SetFtdi1LibraryName(const char* name);

// For tests and benchmarks: libftdi1's calls alone, as for a version of unknown layout, from the
// next binding on.
void SetFtdi1PublicCallsOnly(bool on);

// The bound libftdi1's version ("1.5"), or "" while none is bound.
std::string Ftdi1BackendVersion();
