/*
 * Declares the C interface through which a program written for D2XX reaches the simulated bench.
 * Types, constants and signatures have to agree with what such a program was compiled against,
 * because nothing checks them at run time. Handles are opaque pointers obtained from FT_Open and
 * passed to the calls that act on an open device.
 */
#ifndef PVSIM_D2XX_ABI_H
#define PVSIM_D2XX_ABI_H

/* The D2XX entry points this library exports, with the C types of FTDI's D2XX programmer's
 * guide as they are on Linux (32-bit DWORD and ULONG, a pointer-sized handle). */

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned int FT_STATUS;
typedef unsigned int DWORD;
/* Not unsigned long, which has 64 bits on 64-bit Linux and would make writes through these
   pointers overrun the caller's variables. */
typedef unsigned int ULONG;
typedef unsigned char UCHAR;
typedef unsigned short USHORT;
typedef void* FT_HANDLE;
typedef void* PVOID;
typedef void* LPVOID;
typedef DWORD* LPDWORD;
typedef char* PCHAR;
typedef ULONG FT_DEVICE;

/* Callers compare against these numbers, so they are fixed and the gaps stay. */
enum {
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_DEVICE_NOT_OPENED = 3,
    FT_IO_ERROR = 4,
    FT_INSUFFICIENT_RESOURCES = 5,
    FT_INVALID_PARAMETER = 6,
    FT_OTHER_ERROR = 18
};

/* Device types reported by FT_GetDeviceInfo. */
enum {
    FT_DEVICE_2232C = 4, /* FT2232C/D: 12 MHz MPSSE clock, none of the H-chip opcodes */
    FT_DEVICE_2232H = 6,
    FT_DEVICE_4232H = 7,
    FT_DEVICE_232H = 8
};

/* FT_ListDevices flags. */
#define FT_LIST_NUMBER_ONLY 0x80000000u
/* The list flags use the top bits and leave the low ones for the kind of string: by index with
   descriptions is 0x40000002. */
#define FT_LIST_BY_INDEX 0x40000000u
#define FT_LIST_ALL 0x20000000u
#define FT_OPEN_BY_SERIAL_NUMBER 1u
#define FT_OPEN_BY_DESCRIPTION 2u

/* FT_Purge masks. */
#define FT_PURGE_RX 1u
/* A mask of 3 names both directions. */
#define FT_PURGE_TX 2u

#if defined(__GNUC__)
/* Keeps the entry points visible even when the library is built with hidden visibility as the
   default. */
#define PVSIM_EXPORT __attribute__((visibility("default")))
#else
#define PVSIM_EXPORT
#endif

PVSIM_EXPORT FT_STATUS FT_Open(int deviceNumber, FT_HANDLE* pHandle);
PVSIM_EXPORT FT_STATUS FT_ListDevices(PVOID pArg1, PVOID pArg2, DWORD flags);
PVSIM_EXPORT FT_STATUS FT_SetLatencyTimer(FT_HANDLE ftHandle, UCHAR latency);
PVSIM_EXPORT FT_STATUS FT_SetBitMode(FT_HANDLE ftHandle, UCHAR mask, UCHAR mode);
PVSIM_EXPORT FT_STATUS FT_Close(FT_HANDLE ftHandle);
PVSIM_EXPORT FT_STATUS FT_Read(FT_HANDLE ftHandle, LPVOID buffer, DWORD bytesToRead,
                               LPDWORD bytesReturned);
PVSIM_EXPORT FT_STATUS FT_Write(FT_HANDLE ftHandle, LPVOID buffer, DWORD bytesToWrite,
                                LPDWORD bytesWritten);
PVSIM_EXPORT FT_STATUS FT_GetQueueStatus(FT_HANDLE ftHandle, DWORD* rxBytes);
PVSIM_EXPORT FT_STATUS FT_GetDeviceInfo(FT_HANDLE ftHandle, FT_DEVICE* type, LPDWORD id,
                                        PCHAR serialNumber, PCHAR description, LPVOID dummy);
PVSIM_EXPORT FT_STATUS FT_SetEventNotification(FT_HANDLE ftHandle, DWORD eventMask, PVOID param);
PVSIM_EXPORT FT_STATUS FT_SetBaudRate(FT_HANDLE ftHandle, ULONG baudRate);
/* Declared in every build, though its definition can be compiled out. */
PVSIM_EXPORT FT_STATUS FT_SetDataCharacteristics(FT_HANDLE ftHandle, UCHAR wordLength,
                                                 UCHAR stopBits, UCHAR parity);
PVSIM_EXPORT FT_STATUS FT_Purge(FT_HANDLE ftHandle, ULONG mask);

#ifdef __cplusplus
}
#endif

#endif
