#pragma once

#include <string>

#include "link/ftd2xx_binding.h"

// The twelve D2XX entry points served over libftdi1, the open-source FTDI library Linux
// distributions ship (Debian libftdi1-2, "libftdi1.so.2"), loaded at run time so that neither
// building nor starting the program needs it. Everything above the binding runs unchanged:
// - FT_ListDevices counts channels, not USB devices: a dual or quad chip (bcdDevice 0x500,
//   0x700, 0x800) lists as two or four, in USB order, the way the vendor library lists them.
// - FT_Open opens one channel. The kernel's ftdi_sio driver is detached from that channel and
//   given back when it is closed again (libftdi1's detach-and-reattach mode).
// - FT_GetDeviceInfo gives the USB product string, and for a multi-channel chip a blank and the
//   channel letter ("FT2232H MiniModule A"); the serial number with the letter appended; the
//   type mapped from libftdi1's chip type (TYPE_2232H is 6, TYPE_4232H 7, TYPE_232H 8, ...);
//   the ID as USB vendor << 16 | product.
// - FT_GetQueueStatus and FT_Read are served from a small queue filled by libftdi1 reads that
//   never ask for more than has arrived, so no read waits for the adapter's latency timer.
// - Failures come back as D2XX statuses: a channel that cannot be opened (busy, no access)
//   FT_DEVICE_NOT_OPENED, an index past the list FT_DEVICE_NOT_FOUND, a failed transfer
//   FT_IO_ERROR. FT_SetEventNotification has no libftdi1 counterpart: FT_NOT_SUPPORTED.

// Loads libftdi1 and fills *record with the backend's entry points. Returns the library
// handle, or nothing: for a library that cannot be loaded *failure holds "LoadLibrary(...)
// failed(code)"; one that lacks a function it needs is unloaded again and leaves *failure
// empty; one of another version than 1.5 (ftdi_get_library_version), whose ftdi_context may
// be laid out otherwise, is unloaded again with "<file> is libftdi1 M.m; only libftdi1 1.5 is
// supported". On Windows there is no libftdi1 to load: nothing, and no failure text.
void* LoadFtdi1Backend(Ftd2xxBinding* record, std::string* failure);

// Frees the backend's state and unloads the library; only while no channel is open.
void ReleaseFtdi1Backend(void* library);

// For tests: the library file to load, by path or bare name (nullptr = "libftdi1.so.2"). Takes
// effect at the next binding.
void SetFtdi1LibraryName(const char* name);
