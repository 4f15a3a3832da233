/*
 * Declares the part of the libftdi1 interface that the library stands in for, in plain C so that C
 * and C++ callers can use it. A context from ftdi_new is passed to most calls; ftdi_usb_find_all
 * yields a device list whose entries are then described or opened. Callers are compiled against
 * the real headers, so the order and size of struct fields and the enum values must stay as they
 * are.
 */
#ifndef PVSIM_FTDI1_ABI_H
#define PVSIM_FTDI1_ABI_H

/* The libftdi1 functions this library exports, with the types of libftdi1 1.5's ftdi.h
 * (Debian libftdi1-dev) as libftdi1.so.2 has them, and the one libusb-1.0 function a libftdi1
 * user calls on the devices libftdi1 lists. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* These numbers differ from the D2XX device types: the FT2232H is 4 here and 6 there, so the two
   must not be mixed. */
enum ftdi_chip_type {
    TYPE_AM = 0,
    TYPE_BM = 1,
    TYPE_2232C = 2,
    TYPE_R = 3,
    TYPE_2232H = 4,
    TYPE_4232H = 5,
    TYPE_232H = 6,
    TYPE_230X = 7
};

/* Channels count from 1 because 0 means no particular one. */
enum ftdi_interface {
    INTERFACE_ANY = 0,
    INTERFACE_A = 1,
    INTERFACE_B = 2,
    INTERFACE_C = 3,
    INTERFACE_D = 4
};

/* Automatic detaching is 0, so it is what a zero-filled context asks for. */
enum ftdi_module_detach_mode {
    AUTO_DETACH_SIO_MODULE = 0,
    DONT_DETACH_SIO_MODULE = 1,
    AUTO_DETACH_REATACH_SIO_MODULE = 2
};

/* Left incomplete: callers only pass pointers to it around. */
struct libusb_device;

/* The layout is the library's ABI: callers read type and readbuffer_remaining and set
 * module_detach_mode. usb_dev is non-null while the context has a device open. */
struct ftdi_context {
    /* The two USB pointers are void here, which keeps their size without needing libusb's types. */
    void* usb_ctx;
    void* usb_dev;
    int usb_read_timeout;
    int usb_write_timeout;
    enum ftdi_chip_type type;
    int baudrate;
    unsigned char bitbang_enabled;
    unsigned char* readbuffer;
    unsigned int readbuffer_offset;
    /* Counts the bytes still unread in readbuffer, starting at readbuffer_offset. */
    unsigned int readbuffer_remaining;
    unsigned int readbuffer_chunksize;
    unsigned int writebuffer_chunksize;
    unsigned int max_packet_size;
    int interface;
    int index;
    int in_ep;
    int out_ep;
    unsigned char bitbang_mode;
    void* eeprom;
    const char* error_str;
    enum ftdi_module_detach_mode module_detach_mode;
};

/* Returned by value, so a changed field would break the call itself and not just one member. */
struct ftdi_version_info {
    int major;
    int minor;
    int micro;
    const char* version_str;
    const char* snapshot_str;
};

/* A singly linked list ending in a null next; the caller hands its head back to ftdi_list_free. */
struct ftdi_device_list {
    struct ftdi_device_list* next;
    struct libusb_device* dev;
};

/* The fields follow the standard 18-byte USB device descriptor. Each 16-bit field falls on an even
   offset, idVendor at 8 for example, so no padding arises. */
struct libusb_device_descriptor {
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

#if defined(__GNUC__)
/* Named apart from the D2XX export macro so that one source can include both headers. */
#define PVSIM_FTDI1_EXPORT __attribute__((visibility("default")))
#else
#define PVSIM_FTDI1_EXPORT
#endif

PVSIM_FTDI1_EXPORT struct ftdi_context* ftdi_new(void);
PVSIM_FTDI1_EXPORT void ftdi_free(struct ftdi_context* ftdi);
PVSIM_FTDI1_EXPORT struct ftdi_version_info ftdi_get_library_version(void);
PVSIM_FTDI1_EXPORT int ftdi_set_interface(struct ftdi_context* ftdi, enum ftdi_interface interface);
PVSIM_FTDI1_EXPORT int ftdi_usb_find_all(struct ftdi_context* ftdi,
                                         struct ftdi_device_list** devlist, int vendor,
                                         int product);
PVSIM_FTDI1_EXPORT void ftdi_list_free(struct ftdi_device_list** devlist);
/* Each text buffer comes with its own length, which bounds what may be written to it. */
PVSIM_FTDI1_EXPORT int ftdi_usb_get_strings2(struct ftdi_context* ftdi, struct libusb_device* dev,
                                             char* manufacturer, int mnf_len, char* description,
                                             int desc_len, char* serial, int serial_len);
PVSIM_FTDI1_EXPORT int ftdi_usb_open_dev(struct ftdi_context* ftdi, struct libusb_device* dev);
PVSIM_FTDI1_EXPORT int ftdi_usb_close(struct ftdi_context* ftdi);
PVSIM_FTDI1_EXPORT int ftdi_set_latency_timer(struct ftdi_context* ftdi, unsigned char latency);
PVSIM_FTDI1_EXPORT int ftdi_set_bitmode(struct ftdi_context* ftdi, unsigned char bitmask,
                                        unsigned char mode);
/* Sizes and results are signed int, since libftdi1 reports errors as negative numbers in place of
   a byte count. */
PVSIM_FTDI1_EXPORT int ftdi_write_data(struct ftdi_context* ftdi, const unsigned char* buf,
                                       int size);
PVSIM_FTDI1_EXPORT int ftdi_read_data(struct ftdi_context* ftdi, unsigned char* buf, int size);
PVSIM_FTDI1_EXPORT int ftdi_set_baudrate(struct ftdi_context* ftdi, int baudrate);
/* bits, sbit and parity are enum ftdi_bits_type, ftdi_stopbits_type and ftdi_parity_type. */
PVSIM_FTDI1_EXPORT int ftdi_set_line_property(struct ftdi_context* ftdi, int bits, int sbit,
                                              int parity);
/* Carries libusb's own name, so a caller's reference to it can be resolved by this library for the
   devices listed here. */
PVSIM_FTDI1_EXPORT int libusb_get_device_descriptor(struct libusb_device* dev,
                                                    struct libusb_device_descriptor* desc);

#ifdef __cplusplus
}
#endif

#endif
