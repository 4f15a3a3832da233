#include "link/ftdi1_backend.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "link/format_text.h"
#include "link/shared_library.h"

namespace {

// --- libftdi1's C interface, as libftdi1.so.2 has it (libftdi1 1.5, ftdi.h) -------------------

// libftdi1's struct ftdi_context, handled by address only.
struct FtdiContext;

// struct ftdi_context as libftdi1 1.4 and 1.5 lay it out (their ftdi.h declare the same
// members in the same order). Read and set only on those versions: the count of bytes left in
// libftdi1's read buffer, which no call of its interface gives, and on 1.5 the detach mode,
// which only later versions set by a call.
struct FtdiContextLayout {
    void* usbContext;
    void* usbDevice;
    int usbReadTimeout;
    int usbWriteTimeout;
    int type;
    int baudrate;
    unsigned char bitbangEnabled;
    unsigned char* readBuffer;
    unsigned int readBufferOffset;
    unsigned int readBufferRemaining;
    unsigned int readBufferChunkSize;
    unsigned int writeBufferChunkSize;
    unsigned int maxPacketSize;
    int interfaceNumber;
    int index;
    int inEndpoint;
    int outEndpoint;
    unsigned char bitbangMode;
    void* eeprom;
    const char* errorText;
    int moduleDetachMode;
};

// struct ftdi_version_info, returned by value.
struct FtdiVersionInfo {
    int major;
    int minor;
    int micro;
    const char* versionText;
    const char* snapshotText;
};

// The oldest libftdi1 the backend takes; the newest whose ftdi_context it knows; the first
// with the detach mode that gives the kernel's driver back at close.
constexpr int kOldestVersion = 104;
constexpr int kNewestKnownLayout = 105;
constexpr int kFirstReattachVersion = 105;

struct FtdiDeviceList {
    FtdiDeviceList* next;
    void* device;  // struct libusb_device*
};

// struct libusb_device_descriptor (USB 2.0 table 9-8, as libusb lays it out).
struct UsbDeviceDescriptor {
    uint8_t bLength;
    uint8_t bDescriptorType;
    uint16_t bcdUSB;
    uint8_t bDeviceClass;
    uint8_t bDeviceSubClass;
    uint8_t bDeviceProtocol;
    uint8_t bMaxPacketSize0;
    uint16_t idVendor;
    uint16_t idProduct;
    uint16_t bcdDevice;
    uint8_t iManufacturer;
    uint8_t iProduct;
    uint8_t iSerialNumber;
    uint8_t bNumConfigurations;
};

constexpr int kInterfaceA = 1;         // enum ftdi_interface: A = 1, B = 2, ...
constexpr int kDetachAndReattach = 2;  // AUTO_DETACH_REATACH_SIO_MODULE

// Sets the detach mode by a call, in libftdi1 after 1.5.
using SetModuleDetachMode = int (*)(FtdiContext* ctx, int mode);

// Every function the backend uses, all required. libusb_get_device_descriptor comes from
// libftdi1's own dependency, found through its handle.
#define PV_FTDI1_FUNCTIONS(X)                                                               \
    X(ftdi_new, FtdiContext*, (void))                                                       \
    X(ftdi_free, void, (FtdiContext * ctx))                                                 \
    X(ftdi_get_library_version, FtdiVersionInfo, (void))                                    \
    X(ftdi_set_interface, int, (FtdiContext * ctx, int interfaceLetter))                    \
    X(ftdi_usb_find_all, int,                                                               \
      (FtdiContext * ctx, FtdiDeviceList * *list, int vendor, int product))                 \
    X(ftdi_list_free, void, (FtdiDeviceList * *list))                                       \
    X(ftdi_usb_get_strings2, int,                                                           \
      (FtdiContext * ctx, void* device, char* manufacturer, int manufacturerSize,           \
       char* description, int descriptionSize, char* serial, int serialSize))               \
    X(ftdi_usb_open_dev, int, (FtdiContext * ctx, void* device))                            \
    X(ftdi_usb_close, int, (FtdiContext * ctx))                                             \
    X(ftdi_set_latency_timer, int, (FtdiContext * ctx, unsigned char latencyMs))            \
    X(ftdi_set_bitmode, int, (FtdiContext * ctx, unsigned char mask, unsigned char mode))   \
    X(ftdi_write_data, int, (FtdiContext * ctx, const unsigned char* data, int size))       \
    X(ftdi_read_data, int, (FtdiContext * ctx, unsigned char* data, int size))              \
    X(ftdi_set_baudrate, int, (FtdiContext * ctx, int baudrate))                            \
    X(ftdi_set_line_property, int, (FtdiContext * ctx, int bits, int stopBits, int parity)) \
    X(libusb_get_device_descriptor, int, (void* device, UsbDeviceDescriptor* descriptor))

struct Ftdi1Functions {
#define PV_FTDI1_MEMBER(name, result, params) result(*name) params = nullptr;
    PV_FTDI1_FUNCTIONS(PV_FTDI1_MEMBER)
#undef PV_FTDI1_MEMBER
};

// --- D2XX statuses and device types the backend answers with ----------------------------------

constexpr FT_STATUS kDeviceNotOpened = 3;
constexpr FT_STATUS kIoError = 4;
// libusb's LIBUSB_ERROR_TIMEOUT, which ftdi_read_data passes on: a bulk-in that brought nothing.
constexpr int kUsbTimeout = -7;
constexpr FT_STATUS kInsufficientResources = 5;
constexpr FT_STATUS kInvalidParameter = 6;
constexpr FT_STATUS kNotSupported = 17;
constexpr FT_DWORD kDeviceUnknown = 3;

// FT_GetDeviceInfo's type for a chip by its bcdDevice, FTDI's release number, which is how
// libftdi1 tells the chips apart too.
FT_DWORD DeviceType(const UsbDeviceDescriptor& descriptor) {
    switch (descriptor.bcdDevice) {
        case 0x0200:
            // A BM chip without a serial number gives the AM's release number.
            return descriptor.iSerialNumber == 0 ? 0 : 1;  // FT_DEVICE_BM, FT_DEVICE_AM
        case 0x0400:
            return 0;  // FT_DEVICE_BM
        case 0x0500:
            return 4;  // FT_DEVICE_2232C
        case 0x0600:
            return 5;  // FT_DEVICE_232R
        case 0x0700:
            return 6;  // FT_DEVICE_2232H
        case 0x0800:
            return 7;  // FT_DEVICE_4232H
        case 0x0900:
            return 8;  // FT_DEVICE_232H
        case 0x1000:
            return 9;  // FT_DEVICE_X_SERIES
        default:
            return kDeviceUnknown;
    }
}

// The vendor library's text sizes: FT_GetDeviceInfo fills at most this much.
constexpr size_t kSerialRoom = 16;
constexpr size_t kDescriptionRoom = 64;
constexpr size_t kQueueSize = 4096;  // libftdi1's own read chunk

// Channels of a chip by its bcdDevice (FTDI's release numbers: FT2232C/D, FT2232H, FT4232H).
int ChannelCount(uint16_t bcdDevice) {
    switch (bcdDevice) {
        case 0x0500:
        case 0x0700:
            return 2;
        case 0x0800:
            return 4;
        default:
            return 1;
    }
}

// One listed channel: its USB device in the current list and its letter (0 = A).
struct ListedChannel {
    void* device;
    int channel;
    int channels;
    uint32_t id;
    FT_DWORD type;
};

// One opened channel; its address is the FT_HANDLE.
struct OpenChannel {
    FtdiContext* ctx = nullptr;
    FT_DWORD type = kDeviceUnknown;
    uint32_t id = 0;
    std::string serial;
    std::string description;
    uint8_t queue[kQueueSize];
    size_t head = 0;
    size_t count = 0;
};

struct Backend {
    void* library = nullptr;
    Ftdi1Functions f;
    FtdiContext* listContext = nullptr;  // owns the USB device list, for the whole binding
    FtdiDeviceList* list = nullptr;
    std::vector<ListedChannel> channels;
    std::vector<std::unique_ptr<OpenChannel>> open;
    // libftdi1's read buffer count can be read (a version whose layout is known); without it
    // the queue takes one byte a look.
    bool bufferCountKnown = false;
    // How the detach mode that gives the kernel's driver back is set: by libftdi1's call, or
    // (1.5) by its member; neither on 1.4, which detaches the driver for good.
    SetModuleDetachMode setDetachMode = nullptr;
    bool detachModeByMember = false;
    std::string versionText;
};

#if defined(_WIN32)
constexpr const char* kDefaultLibraryName = nullptr;
#else
constexpr const char* kDefaultLibraryName = "libftdi1.so.2";
#endif

Backend g_backend;
bool g_publicCallsOnly = false;
const char* g_libraryName = kDefaultLibraryName;
std::string g_libraryNameStore;

OpenChannel* Channel(FT_HANDLE handle) {
    for (const auto& channel : g_backend.open) {
        if (channel.get() == handle) {
            return channel.get();
        }
    }
    return nullptr;
}

void CopyText(char* dst, const std::string& text, size_t room) {
    if (dst == nullptr) {
        return;
    }
    const size_t n = std::min(text.size(), room - 1);
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

// Lists the USB devices afresh and expands them into channels.
FT_STATUS Enumerate() {
    Backend& b = g_backend;
    if (b.listContext == nullptr) {
        b.listContext = b.f.ftdi_new();
        if (b.listContext == nullptr) {
            return kIoError;  // libusb could not start
        }
    }
    if (b.list != nullptr) {
        b.f.ftdi_list_free(&b.list);
    }
    b.channels.clear();
    // Vendor and product 0: FTDI's own IDs, as the vendor library sees by default.
    if (b.f.ftdi_usb_find_all(b.listContext, &b.list, 0, 0) < 0) {
        return kIoError;
    }
    for (FtdiDeviceList* node = b.list; node != nullptr; node = node->next) {
        UsbDeviceDescriptor descriptor{};
        if (b.f.libusb_get_device_descriptor(node->device, &descriptor) < 0) {
            continue;
        }
        const int channels = ChannelCount(descriptor.bcdDevice);
        const uint32_t id = static_cast<uint32_t>(descriptor.idVendor) << 16 | descriptor.idProduct;
        for (int channel = 0; channel < channels; ++channel) {
            b.channels.push_back({node->device, channel, channels, id, DeviceType(descriptor)});
        }
    }
    return FT_OK;
}

// Through the list's context, which has no channel open: libftdi1 opens the device for the
// strings and closes it again, and on a string it cannot read (a chip without a serial number)
// it closes the context's USB handle, which on a context with an open channel would be the
// channel's.
std::string FetchString(void* device, FtdiContext* ctx, bool serial) {
    char text[128] = {};
    const int result = serial ? g_backend.f.ftdi_usb_get_strings2(ctx, device, nullptr, 0, nullptr,
                                                                  0, text, sizeof text)
                              : g_backend.f.ftdi_usb_get_strings2(ctx, device, nullptr, 0, text,
                                                                  sizeof text, nullptr, 0);
    text[sizeof text - 1] = '\0';
    return result < 0 ? std::string() : std::string(text);
}

// Moves what has arrived into the queue. ftdi_read_data returns only once it has the bytes
// asked for, or a USB read brought none, which an idle adapter sends when its latency timer
// runs out: so it is never asked for more than has surely come. A USB read brings the replies
// there are, and libftdi1 keeps those not yet asked for in its buffer; one byte is there to
// ask for once a read has brought any. Where libftdi1's count of them can be read, the queue
// takes them all at once, so one look shows every reply that has come.
FT_STATUS Fill(OpenChannel* ch) {
    if (ch->count == 0) {
        ch->head = 0;
    }
    for (;;) {
        const size_t room = kQueueSize - ch->head - ch->count;
        const size_t held =
            g_backend.bufferCountKnown
                ? reinterpret_cast<const FtdiContextLayout*>(ch->ctx)->readBufferRemaining
                : 0;
        const size_t want = held > 0 ? std::min(room, held) : (ch->count == 0 ? 1 : 0);
        if (want == 0) {
            return FT_OK;
        }
        const int got = g_backend.f.ftdi_read_data(ch->ctx, ch->queue + ch->head + ch->count,
                                                   static_cast<int>(want));
        if (got == kUsbTimeout) {
            return FT_OK;  // nothing came in time: the vendor library's driver says no more
        }
        if (got < 0) {
            return kIoError;
        }
        ch->count += static_cast<size_t>(got);
        if (got == 0) {
            return FT_OK;
        }
    }
}

// --- the entry points -------------------------------------------------------------------------

FT_STATUS FT_CALL ListDevices(void* arg1, void*, FT_DWORD flags) {
    if ((flags & FT_LIST_NUMBER_ONLY) == 0) {
        return kNotSupported;  // only the count is ever asked for
    }
    if (arg1 == nullptr) {
        return kInvalidParameter;
    }
    const FT_STATUS status = Enumerate();
    if (status != FT_OK) {
        return status;
    }
    *static_cast<FT_DWORD*>(arg1) = static_cast<FT_DWORD>(g_backend.channels.size());
    return FT_OK;
}

FT_STATUS FT_CALL Open(int index, FT_HANDLE* handle) {
    Backend& b = g_backend;
    if (handle == nullptr) {
        return kInvalidParameter;
    }
    if (b.channels.empty()) {
        const FT_STATUS status = Enumerate();
        if (status != FT_OK) {
            return status;
        }
    }
    if (index < 0 || static_cast<size_t>(index) >= b.channels.size()) {
        return FT_DEVICE_NOT_FOUND;
    }
    const ListedChannel& listed = b.channels[static_cast<size_t>(index)];
    auto ch = std::make_unique<OpenChannel>();
    ch->description = FetchString(listed.device, b.listContext, false);
    ch->serial = FetchString(listed.device, b.listContext, true);
    ch->ctx = b.f.ftdi_new();
    if (ch->ctx == nullptr) {
        return kInsufficientResources;
    }
    // The adapter's serial ports come back after PVTool where libftdi1 can give them back.
    if (b.setDetachMode != nullptr) {
        b.setDetachMode(ch->ctx, kDetachAndReattach);
    } else if (b.detachModeByMember) {
        reinterpret_cast<FtdiContextLayout*>(ch->ctx)->moduleDetachMode = kDetachAndReattach;
    }
    if (b.f.ftdi_set_interface(ch->ctx, kInterfaceA + listed.channel) < 0 ||
        b.f.ftdi_usb_open_dev(ch->ctx, listed.device) < 0) {
        b.f.ftdi_free(ch->ctx);
        return kDeviceNotOpened;  // claimed by another program, or no access
    }
    ch->type = listed.type;
    ch->id = listed.id;
    if (listed.channels > 1) {
        const char letter = static_cast<char>('A' + listed.channel);
        ch->description += ' ';
        ch->description += letter;
        if (!ch->serial.empty()) {
            ch->serial += letter;
        }
    }
    *handle = ch.get();
    b.open.push_back(std::move(ch));
    return FT_OK;
}

FT_STATUS FT_CALL Close(FT_HANDLE handle) {
    OpenChannel* ch = Channel(handle);
    if (ch == nullptr) {
        return FT_INVALID_HANDLE;
    }
    g_backend.f.ftdi_usb_close(ch->ctx);
    g_backend.f.ftdi_free(ch->ctx);
    std::erase_if(g_backend.open, [ch](const auto& open) { return open.get() == ch; });
    return FT_OK;
}

FT_STATUS FT_CALL GetDeviceInfo(FT_HANDLE handle, FT_DWORD* type, FT_DWORD* id, char* serial,
                                char* description, void*) {
    const OpenChannel* ch = Channel(handle);
    if (ch == nullptr) {
        return FT_INVALID_HANDLE;
    }
    if (type != nullptr) {
        *type = ch->type;
    }
    if (id != nullptr) {
        *id = ch->id;
    }
    CopyText(serial, ch->serial, kSerialRoom);
    CopyText(description, ch->description, kDescriptionRoom);
    return FT_OK;
}

FT_STATUS FT_CALL SetLatencyTimer(FT_HANDLE handle, unsigned char latencyMs) {
    OpenChannel* ch = Channel(handle);
    if (ch == nullptr) {
        return FT_INVALID_HANDLE;
    }
    return g_backend.f.ftdi_set_latency_timer(ch->ctx, latencyMs) < 0 ? kIoError : FT_OK;
}

FT_STATUS FT_CALL SetBitMode(FT_HANDLE handle, unsigned char mask, unsigned char mode) {
    OpenChannel* ch = Channel(handle);
    if (ch == nullptr) {
        return FT_INVALID_HANDLE;
    }
    // Mode values are the same in both libraries (0 reset, 2 MPSSE, ...).
    return g_backend.f.ftdi_set_bitmode(ch->ctx, mask, mode) < 0 ? kIoError : FT_OK;
}

FT_STATUS FT_CALL Write(FT_HANDLE handle, void* buffer, FT_DWORD toWrite, FT_DWORD* written) {
    if (written != nullptr) {
        *written = 0;
    }
    OpenChannel* ch = Channel(handle);
    if (ch == nullptr) {
        return FT_INVALID_HANDLE;
    }
    const int result = g_backend.f.ftdi_write_data(
        ch->ctx, static_cast<const unsigned char*>(buffer), static_cast<int>(toWrite));
    if (result < 0) {
        return kIoError;
    }
    if (written != nullptr) {
        *written = static_cast<FT_DWORD>(result);
    }
    return FT_OK;
}

FT_STATUS FT_CALL GetQueueStatus(FT_HANDLE handle, FT_DWORD* rxBytes) {
    OpenChannel* ch = Channel(handle);
    if (ch == nullptr) {
        return FT_INVALID_HANDLE;
    }
    if (rxBytes == nullptr) {
        return kInvalidParameter;
    }
    const FT_STATUS status = ch->count == 0 ? Fill(ch) : FT_OK;
    *rxBytes = static_cast<FT_DWORD>(ch->count);
    return status;
}

FT_STATUS FT_CALL Read(FT_HANDLE handle, void* buffer, FT_DWORD toRead, FT_DWORD* bytesRead) {
    if (bytesRead != nullptr) {
        *bytesRead = 0;
    }
    OpenChannel* ch = Channel(handle);
    if (ch == nullptr) {
        return FT_INVALID_HANDLE;
    }
    if (ch->count < toRead) {
        const FT_STATUS status = Fill(ch);
        if (status != FT_OK) {
            return status;
        }
    }
    // Hands out what has arrived; it does not wait for the rest as the vendor library would.
    const size_t n = std::min<size_t>(toRead, ch->count);
    std::memcpy(buffer, ch->queue + ch->head, n);
    ch->head += n;
    ch->count -= n;
    if (bytesRead != nullptr) {
        *bytesRead = static_cast<FT_DWORD>(n);
    }
    return FT_OK;
}

FT_STATUS FT_CALL SetEventNotification(FT_HANDLE handle, FT_DWORD, void*) {
    return Channel(handle) == nullptr ? FT_INVALID_HANDLE : kNotSupported;
}

FT_STATUS FT_CALL SetBaudRate(FT_HANDLE handle, FT_DWORD baudRate) {
    OpenChannel* ch = Channel(handle);
    if (ch == nullptr) {
        return FT_INVALID_HANDLE;
    }
    return g_backend.f.ftdi_set_baudrate(ch->ctx, static_cast<int>(baudRate)) < 0 ? kIoError
                                                                                  : FT_OK;
}

FT_STATUS FT_CALL SetDataCharacteristics(FT_HANDLE handle, unsigned char wordLength,
                                         unsigned char stopBits, unsigned char parity) {
    OpenChannel* ch = Channel(handle);
    if (ch == nullptr) {
        return FT_INVALID_HANDLE;
    }
    // Word length, stop bits and parity have the same values in both libraries.
    return g_backend.f.ftdi_set_line_property(ch->ctx, wordLength, stopBits, parity) < 0 ? kIoError
                                                                                         : FT_OK;
}

}  // namespace

void* LoadFtdi1Backend(Ftd2xxBinding* record, std::string* failure) {
    if (g_libraryName == nullptr) {
        return nullptr;
    }
    int errorCode = 0;
    void* library = OpenSharedLibrary(g_libraryName, &errorCode);
    if (library == nullptr) {
        *failure = FormatText("LoadLibrary(\"%s\") failed(%d)\n", g_libraryName, errorCode);
        return nullptr;
    }
    Ftdi1Functions found;
    bool complete = true;
#define PV_FTDI1_LOOKUP(name, result, params)                                                     \
    found.name = reinterpret_cast<decltype(found.name)>(FindSharedLibrarySymbol(library, #name)); \
    complete = complete && found.name != nullptr;
    PV_FTDI1_FUNCTIONS(PV_FTDI1_LOOKUP)
#undef PV_FTDI1_LOOKUP
    if (!complete) {
        CloseSharedLibrary(library);
        return nullptr;
    }
    const FtdiVersionInfo version = found.ftdi_get_library_version();
    const int number = version.major * 100 + version.minor;
    if (number < kOldestVersion) {
        *failure =
            FormatText("%s is libftdi1 %d.%d; libftdi1 %d.%d or later is needed\n", g_libraryName,
                       version.major, version.minor, kOldestVersion / 100, kOldestVersion % 100);
        CloseSharedLibrary(library);
        return nullptr;
    }
    g_backend = Backend{};
    g_backend.library = library;
    g_backend.f = found;
    const bool layoutKnown = number <= kNewestKnownLayout && !g_publicCallsOnly;
    g_backend.bufferCountKnown = layoutKnown;
    g_backend.setDetachMode = reinterpret_cast<SetModuleDetachMode>(
        FindSharedLibrarySymbol(library, "ftdi_set_module_detach_mode"));
    g_backend.detachModeByMember = layoutKnown && number >= kFirstReattachVersion;
    g_backend.versionText = FormatText("%d.%d", version.major, version.minor);

    *record = Ftd2xxBinding{};
    record->library = library;
    record->FT_Open = Open;
    record->FT_ListDevices = ListDevices;
    record->FT_SetLatencyTimer = SetLatencyTimer;
    record->FT_SetBitMode = SetBitMode;
    record->FT_Close = Close;
    record->FT_Read = Read;
    record->FT_Write = Write;
    record->FT_GetQueueStatus = GetQueueStatus;
    record->FT_GetDeviceInfo = GetDeviceInfo;
    record->FT_SetEventNotification = SetEventNotification;
    record->FT_SetBaudRate = SetBaudRate;
    record->FT_SetDataCharacteristics = SetDataCharacteristics;
    return library;
}

void ReleaseFtdi1Backend(void* library) {
    Backend& b = g_backend;
    if (b.library != library || library == nullptr) {
        return;
    }
    while (!b.open.empty()) {
        Close(b.open.back().get());
    }
    if (b.list != nullptr) {
        b.f.ftdi_list_free(&b.list);
    }
    if (b.listContext != nullptr) {
        b.f.ftdi_free(b.listContext);
    }
    CloseSharedLibrary(library);
    g_backend = Backend{};
}

void SetFtdi1LibraryName(const char* name) {
    if (name == nullptr) {
        g_libraryName = kDefaultLibraryName;
        return;
    }
    g_libraryNameStore = name;
    g_libraryName = g_libraryNameStore.c_str();
}

void SetFtdi1PublicCallsOnly(bool on) {
    g_publicCallsOnly = on;
}

std::string Ftdi1BackendVersion() {
    return g_backend.versionText;
}
