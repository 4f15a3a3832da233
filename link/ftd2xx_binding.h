#pragma once

#include <cstdint>
#include <string>

// The vendor's D2XX adapter library, bound at run time. Types follow the library's C ABI:
// status, DWORD and ULONG are 32-bit unsigned on Linux and Windows alike, a handle is void*,
// and the entry points use the stdcall convention on Windows only.
using FT_HANDLE = void*;
using FT_STATUS = uint32_t;
using FT_DWORD = uint32_t;

#if defined(_WIN32)
#define FT_CALL __stdcall
#else
#define FT_CALL
#endif

constexpr FT_STATUS FT_OK = 0;
constexpr FT_STATUS FT_INVALID_HANDLE = 1;
constexpr FT_STATUS FT_DEVICE_NOT_FOUND = 2;
// FT_ListDevices flag: report the number of attached devices only.
constexpr FT_DWORD FT_LIST_NUMBER_ONLY = 0x80000000u;
// FT_GetDeviceInfo device types of the high-speed chips.
constexpr FT_DWORD FT_DEVICE_2232H = 6;
constexpr FT_DWORD FT_DEVICE_4232H = 7;
constexpr FT_DWORD FT_DEVICE_232H = 8;

// Every entry point the link binds, once each, in binding order: name and parameters; each
// returns an FT_STATUS.
// All are required; the last three are bound but never called.
#define PV_FTD2XX_ENTRY_POINTS(X)                                                              \
    X(FT_Open, (int deviceNumber, FT_HANDLE* handle))                                          \
    X(FT_ListDevices, (void* arg1, void* arg2, FT_DWORD flags))                                \
    X(FT_SetLatencyTimer, (FT_HANDLE handle, unsigned char latencyMs))                         \
    X(FT_SetBitMode, (FT_HANDLE handle, unsigned char mask, unsigned char mode))               \
    X(FT_Close, (FT_HANDLE handle))                                                            \
    X(FT_Read, (FT_HANDLE handle, void* buffer, FT_DWORD toRead, FT_DWORD* bytesRead))         \
    X(FT_Write, (FT_HANDLE handle, void* buffer, FT_DWORD toWrite, FT_DWORD* bytesWritten))    \
    X(FT_GetQueueStatus, (FT_HANDLE handle, FT_DWORD * rxBytes))                               \
    X(FT_GetDeviceInfo, (FT_HANDLE handle, FT_DWORD * type, FT_DWORD * id, char* serialNumber, \
                         char* description, void* reserved))                                   \
    X(FT_SetEventNotification, (FT_HANDLE handle, FT_DWORD mask, void* param))                 \
    X(FT_SetBaudRate, (FT_HANDLE handle, FT_DWORD baudRate))                                   \
    X(FT_SetDataCharacteristics,                                                               \
      (FT_HANDLE handle, unsigned char wordLength, unsigned char stopBits, unsigned char parity))

// The process-wide binding record: the library handle (empty = not bound) and one typed
// pointer per entry point, all empty until the first successful binding.
struct Ftd2xxBinding {
    void* library = nullptr;
#define PV_FTD2XX_MEMBER(name, params) FT_STATUS(FT_CALL* name) params = nullptr;
    PV_FTD2XX_ENTRY_POINTS(PV_FTD2XX_MEMBER)
#undef PV_FTD2XX_MEMBER
};

// The record. Entry points other than the two wrappers' are called through it directly, and
// only once FtListDevices and FtOpen have succeeded, so it is bound by then.
const Ftd2xxBinding& Ftd2xx();

// Loads the library and looks up every entry point into *found. Returns the library handle,
// or nothing: for a library that cannot be loaded *failure holds "LoadLibrary(...)
// failed(code)", for the wrappers to report; one that lacks an entry point is unloaded again
// and leaves *failure empty. Does not store what it found.
void* LoadFtd2xx(Ftd2xxBinding* found, std::string* failure);

// Bind on first use, then call the library. Without a binding they return FT_DEVICE_NOT_FOUND
// and the next call tries again.
FT_STATUS FtListDevices(FT_DWORD* count, void* reserved, FT_DWORD flags);
FT_STATUS FtOpen(int deviceIndex, FT_HANDLE* handle);

// What the last adapter search found wanting, for the user, to show after the error text of a
// failed search: one line per library that could not be loaded with the loader's reason and a
// hint what to install, or the library that listed no device and a hint to plug the adapter
// in, or the refused PVTOOL_ADAPTER_LIBRARY, or that no listed device is an adapter to use.
// Empty after a search that found one. Hands the text out and empties it.
std::string TakeAdapterSearchAdvice();
// The search opened every device listed and found no adapter to use among them: the advice
// says so in plain words ("No adapter found: is it plugged in?").
void NoteNoAdapterFound();

// For tests: the library file to load, by path or bare name (nullptr = the platform's own
// name). Also forgets the current binding, so call it only while no adapter is open.
void SetFtd2xxLibraryName(const char* name);

// Which library serves the entry points. The vendor's is tried first; when it cannot be bound,
// libftdi1 serves the same entry points (link/ftdi1_backend.h), and only when neither can be
// bound do both load failures go to the error text. The environment variable
// PVTOOL_ADAPTER_LIBRARY picks one alone: "ftd2xx" or "libftdi1"; unset or empty means both, in
// that order; any other value binds nothing (the advice below names the two). It is read
// whenever a binding is attempted.
enum class AdapterLibraryChoice { FromEnvironment, Either, Ftd2xxOnly, LibFtdi1Only };

// For tests: a choice that overrides the environment (FromEnvironment gives it back). Forgets
// the current binding as SetFtd2xxLibraryName does.
void SetAdapterLibraryChoice(AdapterLibraryChoice choice);
