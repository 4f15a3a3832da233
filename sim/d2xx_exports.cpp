// The exported D2XX entry points: count the call, hand it to the bench.
#include <cstdint>

#include "sim/d2xx_abi.h"
#include "sim/sim_bench.h"

namespace {
// Every entry point goes through here, so a call is counted before the bench acts on it, including
// one that then fails. The name is passed as text and must be kept in step with the function by
// hand. All calls reach the same bench instance.
SimBench& counted(const char* entryPoint) {
    SimBench& bench = SimBench::instance();
    bench.records().countCall(entryPoint);
    return bench;
}
}  // namespace

extern "C" {

FT_STATUS FT_Open(int deviceNumber, FT_HANDLE* pHandle) {
    return counted("FT_Open").open(deviceNumber, pHandle);
}

FT_STATUS FT_ListDevices(PVOID pArg1, PVOID pArg2, DWORD flags) {
    return counted("FT_ListDevices").listDevices(pArg1, pArg2, flags);
}

// The latency value is not passed on; the bench sees only that the call was made on this handle.
FT_STATUS FT_SetLatencyTimer(FT_HANDLE ftHandle, UCHAR) {
    return counted("FT_SetLatencyTimer").setLatencyTimer(ftHandle);
}

// The pin mask is dropped, and only the mode reaches the bench.
FT_STATUS FT_SetBitMode(FT_HANDLE ftHandle, UCHAR, UCHAR mode) {
    return counted("FT_SetBitMode").setBitMode(ftHandle, mode);
}

FT_STATUS FT_Close(FT_HANDLE ftHandle) {
    return counted("FT_Close").close(ftHandle);
}

FT_STATUS FT_Read(FT_HANDLE ftHandle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesReturned) {
    return counted("FT_Read").read(ftHandle, static_cast<std::uint8_t*>(buffer), bytesToRead,
                                   bytesReturned);
}

// D2XX declares the buffer without const; the cast adds it, so the bench cannot change the
// caller's data through this pointer.
FT_STATUS FT_Write(FT_HANDLE ftHandle, LPVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten) {
    return counted("FT_Write")
        .write(ftHandle, static_cast<const std::uint8_t*>(buffer), bytesToWrite, bytesWritten);
}

FT_STATUS FT_GetQueueStatus(FT_HANDLE ftHandle, DWORD* rxBytes) {
    return counted("FT_GetQueueStatus").queueStatus(ftHandle, rxBytes);
}

FT_STATUS FT_GetDeviceInfo(FT_HANDLE ftHandle, FT_DEVICE* type, LPDWORD id, PCHAR serialNumber,
                           PCHAR description, LPVOID) {
    return counted("FT_GetDeviceInfo").deviceInfo(ftHandle, type, id, serialNumber, description);
}

// This call and the baud rate and data format calls share plain(), which gets the handle alone, so
// their other arguments have no effect on the bench.
FT_STATUS FT_SetEventNotification(FT_HANDLE ftHandle, DWORD, PVOID) {
    return counted("FT_SetEventNotification").plain(ftHandle);
}

FT_STATUS FT_SetBaudRate(FT_HANDLE ftHandle, ULONG) {
    return counted("FT_SetBaudRate").plain(ftHandle);
}

#ifndef PVSIM_WITHOUT_SET_DATA_CHARACTERISTICS
// Defining the macro leaves the symbol out of the library, so a program looking it up here at run
// time does not find it.
FT_STATUS FT_SetDataCharacteristics(FT_HANDLE ftHandle, UCHAR, UCHAR, UCHAR) {
    return counted("FT_SetDataCharacteristics").plain(ftHandle);
}
#endif

FT_STATUS FT_Purge(FT_HANDLE ftHandle, ULONG mask) {
    return counted("FT_Purge").purge(ftHandle, mask);
}

}  // extern "C"
