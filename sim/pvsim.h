#ifndef PVSIM_H
#define PVSIM_H

/* Control interface of the simulated bench, for tests that load the simulated adapter library
 * into their own process. Everything acts on the one bench of the process. Slave addresses are
 * address bytes as sent on the bus for a write (0x2C, 0x2E), never 7-bit addresses. */

#ifdef __cplusplus
extern "C" {
#endif

/* Back to the bench of PVSIM_CONFIG (or the default bench when it is unset): every device
 * closed, faults healthy, chips at their power-up state, simulated time following the clock,
 * and the records below (counters, trace text, bus log, violations) emptied. The reply timing
 * mode (pvsim_reply_timing) is the process's and stays as it was. */
void pvsim_reset(void);

/* Replaces the bench by one described as INI text in the PVSIM_CONFIG format (sim/README.md),
 * then behaves as pvsim_reset. Returns 1, or 0 for text it cannot use (bench unchanged). */
int pvsim_configure(const char* ini_text);

/* Registers of the chip at a slave address byte, behind the bus (no bus traffic, nothing
 * recorded). Return 1, or 0 when there is no such chip or the range leaves the 512 registers. */
int pvsim_chip_read(int slave_byte, int reg, unsigned char* dst, int count);
int pvsim_chip_write(int slave_byte, int reg, const unsigned char* src, int count);

/* Faults, as name and value; 0 is healthy. Return 1, or 0 for an unknown name (or chip).
 * Adapter faults (pvsim_set_fault):
 *   "list_status"   FT_ListDevices returns this status
 *   "open_status"   FT_Open returns this status for every device
 *   "latency_status" FT_SetLatencyTimer returns this status
 *   "bitmode_fail"  the n-th FT_SetBitMode call after an open fails (1 = reset, 2 = MPSSE)
 *   "write_status"  FT_Write returns this status and writes nothing
 *   "write_limit"   FT_Write takes (and executes) at most this many bytes, cut down to whole USB
 *                   packets of the channel (512 bytes, 64 on an FT2232D) as a bulk transfer
 *                   stops, and reports them
 *   "write_cut_any" 1: write_limit cuts at its very byte, inside a packet (a stress setting)
 *   "unplug_after"  after this many FT_Write calls the adapter is gone: later calls fail
 *   "no_reply"      reply bytes are never handed out (the queue stays empty)
 *   "reply_chunk"   FT_GetQueueStatus reports at most this many bytes at a time
 *   "late_reply"    the replies of the n-th FT_Write from now are held back and reach the queue
 *                   only at the FT_Write after it, ahead of that write's own (a reply that comes
 *                   after the reader gave up); once
 *   "no_device"     the adapter list is empty: FT_ListDevices counts 0, FT_Open finds nothing
 *   "replug_ms"     an unplugged adapter comes back this many ms of simulated time after it went
 *   "replug_last"   1: it comes back listed after every other device (another device index)
 * Faults of the USB device, acting through the libusb face only:
 *   "usb_gone_after" from the n-th libusb call from now on every device is gone
 *                   (LIBUSB_ERROR_NO_DEVICE; the device list is empty)
 *   "bulk_timeout"  the n-th bulk transfer from now times out, moving nothing; once
 *   "string_fail"   string descriptor n (1 manufacturer, 2 product, 3 serial) cannot be read
 *   "interface_busy" every claim of an interface gives LIBUSB_ERROR_BUSY
 *   "kernel_driver" ftdi_sio holds every channel until it is detached
 * Chip faults (pvsim_chip_fault):
 *   "nack_address"  the chip does not acknowledge its address
 *   "nack_after"    the chip acknowledges this many more bytes, then none */
int pvsim_set_fault(const char* name, long value);
/* Plugs every unplugged adapter back in, as a new device: handles of the old one stay dead
 * (FT_Close frees them) and it can be opened again. last = 0: listed at its old place; 1: after
 * every other device, at another index. Returns how many came back. */
int pvsim_replug(int last);
int pvsim_chip_fault(int slave_byte, const char* name, long value);

/* Records since the last reset or pvsim_clear_records. */
void pvsim_clear_records(void);
/* Number of calls of an exported entry point by name ("FT_Write", "FT_Read", ...). */
long pvsim_calls(const char* entry_point);
long pvsim_bytes_written(void); /* bytes taken by FT_Write */
long pvsim_bytes_read(void);    /* bytes handed out by FT_Read */
double pvsim_bus_time_us(void); /* bus time of everything executed, from the clock divisor */
double pvsim_last_write_bus_time_us(void); /* bus time of the last FT_Write's stream */
/* Simulated time the host spent polling FT_GetQueueStatus while replies were still on their
 * way: from the end of an FT_Write, or from a poll that found a reply missing, to the next poll. */
double pvsim_reply_wait_us(void);
/* Processor time of the calling threads spent inside FT_Write (ftdi_write_data): the engine
 * executing the streams and the chips answering, which on a real adapter costs the host
 * nothing (0 on Windows). */
double pvsim_write_cpu_us(void);
/* The trace lines (the PVSIM_TRACE format), newline-separated. */
const char* pvsim_trace_text(void);
/* What the slaves saw, space-separated: "S", "Sr", "P", a byte the master wrote as "%02X"
 * followed by "~" when nobody acknowledged it, a byte the master read as "r%02X" followed by
 * "~" when the master did not acknowledge it. */
const char* pvsim_bus_log(void);
/* I2C protocol violations seen, one text each (NULL for an index past the texts kept). */
int pvsim_violation_count(void);
const char* pvsim_violation(int index);
/* SCL phases shorter than the I2C-bus minimum for the clock the engine has set (UM10204 table
 * 10), each "SCL low|high for <us> us, below <us> us at <kHz> kHz"; a phase is measured only
 * between two edges of one stream. Kept apart from the protocol violations: the register
 * accesses build START, repeated START and STOP from pin commands, whose phases are shorter. */
int pvsim_timing_violation_count(void);
const char* pvsim_timing_violation(int index);
/* Low pin byte of an adapter as the host set it: value in bits 0-7, direction in bits 8-15
 * (-1 for an index past the configured adapters). */
int pvsim_low_pins(int adapter_index);

/* Reply timing. On (the default in every process), the replies of an FT_Write reach
 * FT_GetQueueStatus and FT_Read only once simulated time has passed the moment of the write
 * plus the bus time of its stream (which starts once the streams written before it have been
 * clocked) plus the adapter's USB latency (usb_latency_us of PVSIM_CONFIG, 125 by default).
 * Off, they are queued as FT_Write returns. The mode is the process's: pvsim_reset and
 * pvsim_configure keep it, so a test fixture switches it off once in its set-up. With time
 * frozen, replies wait for pvsim_advance_ms like everything else. */
void pvsim_reply_timing(int on);
/* The USB latency of every adapter in microseconds until the next reset or configure.
 * Returns 1, or 0 for a negative value (nothing changed). */
int pvsim_usb_latency_us(long us);
/* The time of every adapter's pin-setting command (0x80, 0x82) in nanoseconds until the next
 * reset or configure: 500 by default, as measured on an FT2232H; 50 (the command's three
 * engine cycles) is the least. Returns 1, or 0 for less (nothing changed). */
int pvsim_pin_command_ns(long ns);

/* Simulated time and the scan model. Time follows the steady clock until frozen; frozen, it
 * moves only by pvsim_advance_ms. pvsim_seed starts the random sequence afresh, so noise and
 * simulated touches are reproducible. */
void pvsim_freeze_time(int frozen);
void pvsim_advance_ms(long ms);
/* Simulated time in milliseconds since the bench was reset. */
double pvsim_time_ms(void);
void pvsim_seed(unsigned start);
/* Holds a port of a chip touched with a given strength in counts (0 releases it), overriding
 * the simulated touches for that port. */
int pvsim_touch(int slave_byte, int port, int counts);

#ifdef __cplusplus
}
#endif

#endif
