#!/usr/bin/env python3
"""The simulated USB devices driven by a second host: Debian's pyusb over the simulated
libusb-1.0, with an MPSSE I2C master written here from FTDI's AN_108 and the chip's
transactions, not the program's link.

Run with LD_LIBRARY_PATH at the folder of the simulated libusb-1.0.so.0, which pyusb then
finds as it finds the machine's: pyusb_host_test.py [unittest options]
"""
import ctypes
import sys
import time
import unittest

try:
    import usb.backend.libusb1
    import usb.control
    import usb.core
    import usb.util
except ImportError:
    sys.exit("pyusb not found: scripts/setup --test installs python3-usb")

# pyusb's own search for libusb-1.0, as any of its users has it.
backend = usb.backend.libusb1.get_backend()
if backend is None:
    sys.exit("pyusb found no libusb-1.0")
# The library pyusb loaded; only the simulated one has the bench's pvsim_ calls.
bench = backend.lib
try:
    bench.pvsim_calls.argtypes = [ctypes.c_char_p]
except AttributeError:
    sys.exit("pyusb loaded a libusb-1.0 that is not the simulated one: LD_LIBRARY_PATH?")
bench.pvsim_trace_text.restype = ctypes.c_char_p
bench.pvsim_violation.restype = ctypes.c_char_p

BENCH = """
[Adapter0]
description = FT2232H MiniModule A
serial = PV01A1B2A
type = 6
[Adapter1]
description = FT2232H MiniModule B
serial = PV01A1B2B
type = 6
[Adapter2]
description = Single RS232-HS
serial = PV02
type = 8
[Adapter3]
description = Quad RS232-HS A
serial = PV03A
type = 7
[Adapter4]
description = Quad RS232-HS B
serial = PV03B
type = 7
[Adapter5]
description = Quad RS232-HS C
serial = PV03C
type = 7
[Adapter6]
description = Quad RS232-HS D
serial = PV03D
type = 7
[Chip0]
adapter = 0
address = 0x2C
model = 9142
[Chip1]
adapter = 0
address = 0x2E
model = 9146
"""

# product ID: (product string, serial number, release, interfaces)
EXPECTED = {
    0x6010: ("FT2232H MiniModule", "PV01A1B2", 0x0700, 2),
    0x6014: ("Single RS232-HS", "PV02", 0x0900, 1),
    0x6011: ("Quad RS232-HS", "PV03", 0x0800, 4),
}

VENDOR_OUT, VENDOR_IN = 0x40, 0xC0
SIO_RESET, SIO_SET_LATENCY_TIMER, SIO_GET_LATENCY_TIMER, SIO_SET_BITMODE = 0, 9, 10, 11
MODEM_STATUS = [0x31, 0x60]
PACKET = 512
TIMEOUT_MS = 1000


class I2cMaster:
    """An MPSSE stream for an I2C master on ADBUS0 (SCL), ADBUS1 (SDA out), ADBUS2 (SDA in)."""

    SCL, SDA = 0x01, 0x02

    def __init__(self):
        self.stream = bytearray([0x8A, 0x97, 0x8D, 0x86, 0x2B, 0x01])  # 60 MHz, 100 kHz
        self.replies = 0

    def pins(self, value, direction):
        self.stream += bytes([0x80, value, direction])

    def start(self):  # also a repeated START
        both = self.SCL | self.SDA
        self.pins(self.SDA, both)
        self.pins(both, both)
        self.pins(self.SCL, both)
        self.pins(0, both)

    def stop(self):
        both = self.SCL | self.SDA
        self.pins(0, both)
        self.pins(self.SCL, both)
        self.pins(both, both)
        self.pins(both, 0)

    def write(self, byte):  # out on the falling edge, the acknowledge in on the rising one
        self.pins(0, self.SCL | self.SDA)
        self.stream += bytes([0x11, 0x00, 0x00, byte])
        self.pins(0, self.SCL)
        self.stream += bytes([0x22, 0x00])
        self.replies += 1

    def read(self, ack):
        self.pins(0, self.SCL)
        self.stream += bytes([0x20, 0x00, 0x00])
        self.pins(0, self.SCL | self.SDA)
        self.stream += bytes([0x13, 0x00, 0x00 if ack else 0x80])
        self.replies += 1

    def transaction(self, address, *data):
        self.start()
        for byte in (address, *data):
            self.write(byte)
        self.stop()

    def read_registers(self, address, register, count):
        """Set the address pointer, then read count (1 or 2) registers."""
        self.transaction(address, 0x00, register >> 8, register & 0xFF)
        self.start()
        self.write(address)
        self.write(0x80 | count)
        self.start()
        self.write(address | 1)
        for i in range(count):
            self.read(i + 1 < count)
        self.stop()


def payload(transfer):
    """The bytes of a bulk IN transfer less each packet's two modem-status bytes."""
    data = bytes(transfer)
    return b"".join(data[at + 2 : at + PACKET] for at in range(0, len(data), PACKET))


class PyusbHost(unittest.TestCase):
    def setUp(self):
        bench.pvsim_reply_timing(1)
        self.assertEqual(bench.pvsim_configure(BENCH.encode()), 1)
        self.devices = {d.idProduct: d for d in usb.core.find(find_all=True, backend=backend)}

    def tearDown(self):
        for dev in self.devices.values():
            usb.util.dispose_resources(dev)

    def module(self):
        return self.devices[0x6010]

    def test_lists_the_three_chips_with_their_descriptors(self):
        self.assertGreater(bench.pvsim_calls(b"libusb_get_device_list"), 0, "pyusb runs on it")
        self.assertEqual(sorted(self.devices), sorted(EXPECTED))
        for product_id, (product, serial, release, interfaces) in EXPECTED.items():
            dev = self.devices[product_id]
            with self.subTest(product=product):
                self.assertEqual(dev.idVendor, 0x0403)
                self.assertEqual(dev.bcdUSB, 0x0200)
                self.assertEqual(dev.bcdDevice, release)
                self.assertEqual(dev.manufacturer, "FTDI")
                self.assertEqual(dev.product, product)
                self.assertEqual(dev.serial_number, serial)
                self.assertEqual(dev.speed, usb.util.SPEED_HIGH)
                config = dev.get_active_configuration()
                self.assertEqual(config.bConfigurationValue, 1)
                self.assertEqual(config.bNumInterfaces, interfaces)
                for number, interface in enumerate(config):
                    self.assertEqual(interface.bInterfaceClass, 0xFF)
                    addresses = sorted(e.bEndpointAddress for e in interface)
                    self.assertEqual(addresses, [0x02 + 2 * number, 0x81 + 2 * number])
                    self.assertTrue(all(e.wMaxPacketSize == PACKET for e in interface))

    def test_every_descriptor_comes_as_the_device_sends_it(self):
        dev = self.module()
        device = bytes(dev.ctrl_transfer(0x80, 6, 0x0100, 0, 255))
        self.assertEqual(len(device), 18)
        self.assertEqual(device[:4], bytes([18, 1, 0x00, 0x02]))
        self.assertEqual(int.from_bytes(device[8:10], "little"), dev.idVendor)
        self.assertEqual(int.from_bytes(device[10:12], "little"), dev.idProduct)
        head = bytes(dev.ctrl_transfer(0x80, 6, 0x0200, 0, 4))
        total = int.from_bytes(head[2:4], "little")
        self.assertEqual(total, 9 + 2 * (9 + 7 + 7))
        config = bytes(dev.ctrl_transfer(0x80, 6, 0x0200, 0, total))
        self.assertEqual(len(config), total)
        kinds = []
        at = 0
        while at < len(config):
            kinds.append(config[at + 1])
            at += config[at]
        self.assertEqual(kinds, [2, 4, 5, 5, 4, 5, 5])
        qualifier = bytes(dev.ctrl_transfer(0x80, 6, 0x0600, 0, 10))
        self.assertEqual(qualifier[:2], bytes([10, 6]))
        other = bytes(dev.ctrl_transfer(0x80, 6, 0x0700, 0, total))
        self.assertEqual(other[1], 7)
        self.assertEqual(bytes(dev.ctrl_transfer(0x80, 6, 0x0300, 0, 4)), bytes([4, 3, 9, 4]))
        for index, text in ((1, "FTDI"), (2, "FT2232H MiniModule"), (3, "PV01A1B2")):
            self.assertEqual(usb.util.get_string(dev, index), text)

    def test_standard_requests(self):
        dev = self.module()
        self.assertEqual(usb.control.get_status(dev), 0)
        self.assertEqual(dev.ctrl_transfer(0x80, 8, 0, 0, 1).tolist(), [1])
        dev.set_configuration(1)
        interface = dev.get_active_configuration()[(1, 0)]
        self.assertEqual(usb.control.get_status(dev, interface), 0)
        self.assertEqual(usb.control.get_interface(dev, 1), 0)
        endpoint = interface[0]
        self.assertEqual(usb.control.get_status(dev, endpoint), 0)
        usb.control.clear_feature(dev, usb.control.ENDPOINT_HALT, endpoint)
        dev.set_interface_altsetting(interface=1, alternate_setting=0)
        with self.assertRaises(usb.core.USBError):
            dev.ctrl_transfer(0x00, 9, 2, 0)  # there is no second configuration

    def test_vendor_requests_need_no_claim(self):
        dev = self.module()
        for value in (0, 1, 2):  # reset, purge both ways
            self.assertEqual(dev.ctrl_transfer(VENDOR_OUT, SIO_RESET, value, 1), 0)
        self.assertEqual(dev.ctrl_transfer(VENDOR_OUT, SIO_SET_LATENCY_TIMER, 5, 2), 0)
        self.assertEqual(dev.ctrl_transfer(VENDOR_IN, SIO_GET_LATENCY_TIMER, 0, 2, 1).tolist(), [5])
        self.assertNotIn(b"open", bench.pvsim_trace_text(), "no channel was opened")

    def empty_read_ms(self, dev):
        start = time.monotonic()
        data = dev.read(0x81, PACKET, TIMEOUT_MS)
        elapsed = (time.monotonic() - start) * 1000
        self.assertEqual(data.tolist(), MODEM_STATUS)
        return elapsed

    # A real-time wait, as a real adapter's: 16 ms, then 2 ms, a few tens of ms in all.
    def test_empty_bulk_in_waits_for_the_latency_timer(self):
        dev = self.module()
        dev.ctrl_transfer(VENDOR_OUT, SIO_SET_BITMODE, 0x0200, 1)
        default = self.empty_read_ms(dev)
        self.assertGreaterEqual(default, 15.9)
        self.assertEqual(dev.ctrl_transfer(VENDOR_OUT, SIO_SET_LATENCY_TIMER, 2, 1), 0)
        self.assertEqual(dev.ctrl_transfer(VENDOR_IN, SIO_GET_LATENCY_TIMER, 0, 1, 1).tolist(), [2])
        short = self.empty_read_ms(dev)
        self.assertGreaterEqual(short, 1.9)
        self.assertLess(short, 15.5, "the timer set, not the default")
        self.assertEqual(bench.pvsim_calls(b"usb_latency_timer"), 2)

    def exchange(self, dev, master):
        master.stream.append(0x87)  # send the replies at once
        self.assertEqual(dev.write(0x02, bytes(master.stream), TIMEOUT_MS), len(master.stream))
        got = b""
        for _ in range(10):
            if len(got) >= master.replies:
                break
            got += payload(dev.read(0x81, 4096, TIMEOUT_MS))
        self.assertEqual(len(got), master.replies)
        return got

    def test_reads_the_chip_id_of_both_chips(self):
        dev = self.module()
        dev.ctrl_transfer(VENDOR_OUT, SIO_RESET, 0, 1)
        dev.ctrl_transfer(VENDOR_OUT, SIO_SET_BITMODE, 0x0000, 1)
        dev.ctrl_transfer(VENDOR_OUT, SIO_SET_BITMODE, 0x0200, 1)
        for address, chip_id in ((0x2C, 0x9142), (0x2E, 0x9146)):
            with self.subTest(address=hex(address)):
                master = I2cMaster()
                master.transaction(address, 0x00, 0x5A, 0xA5)  # out of hardware mode
                master.read_registers(address, 0x00FD, 2)
                replies = self.exchange(dev, master)
                acks, data = replies[:-2], replies[-2:]
                self.assertTrue(all(a & 1 == 0 for a in acks), replies.hex())
                self.assertEqual(data[0] << 8 | data[1], chip_id, replies.hex())
        self.assertEqual(bench.pvsim_violation_count(), 0, bench.pvsim_violation(0))


if __name__ == "__main__":
    unittest.main()
