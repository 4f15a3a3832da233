// Bulk and asynchronous transfers. A bulk IN is answered as the chip answers it (AN232B-04):
// at once when a packet's worth of replies is waiting or a Send Immediate released them,
// otherwise when the channel's latency timer runs out, with whatever has arrived by then, the
// two modem-status bytes alone when nothing has. The wait follows the bench's time as its
// replies do: on the steady clock it is slept; on a frozen clock the timer's wait moves the
// clock, while replies still on their way are the test's to step towards, so a look before
// they arrive comes back with what is there; with the reply timing off nothing waits.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "sim/usb_face.h"

namespace usbface {
namespace {

// When the chip answers an IN request made at startMs (room: the payload of one packet).
double answerMs(SimDevice* dev, std::size_t room, double startMs) {
    const double timerMs = startMs + dev->latencyTimerMs;
    double t = startMs;
    for (;;) {
        const std::size_t arrived = dev->replyTiming.visible(t);
        if (arrived >= room || (arrived > 0 && dev->engine.repliesSentImmediately() > 0) ||
            t >= timerMs) {
            return t;
        }
        const double next = dev->replyTiming.nextArrivalMs(t);
        t = next > t ? std::min(next, timerMs) : timerMs;
    }
}

// Waits as the bench's time goes until untilMs.
void waitUntil(SimBench& bench, double untilMs) {
    SimClock& clock = bench.clock();
    const double ms = untilMs - clock.nowMs();
    if (ms <= 0) {
        return;
    }
    if (clock.frozen()) {
        clock.advance(ms);
    } else {
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
    }
}

// One bulk-in transfer: packets of the endpoint's size, each led by the two modem-status
// bytes, carrying what has arrived. A transfer ends at a short packet; when the replies end
// on a full packet, the status-only packet the adapter sends next ends it.
int bulkIn(SimBench& bench, FT_HANDLE channel, SimDevice* dev, std::uint16_t packet,
           unsigned char* data, int length, int* moved, unsigned timeoutMs) {
    bench.records().countCall("usb_bulk_in");
    if (bench.replyTiming() && length >= 2) {
        const double startMs = bench.clock().nowMs();
        const bool stepped = bench.clock().frozen() && dev->replyTiming.onTheirWay(startMs);
        const double readyMs = stepped ? startMs : answerMs(dev, packet - 2u, startMs);
        if (timeoutMs > 0 && readyMs > startMs + timeoutMs) {
            waitUntil(bench, startMs + timeoutMs);
            return LIBUSB_ERROR_TIMEOUT;
        }
        if (readyMs >= startMs + dev->latencyTimerMs) {
            bench.records().countCall("usb_latency_timer");
        }
        waitUntil(bench, readyMs);
    }
    int offset = 0;
    bool lastFull = true;
    while (lastFull && length - offset >= 2) {
        const int room = std::min<int>(packet, length - offset) - 2;
        DWORD waiting = 0;
        if (bench.queueStatus(channel, &waiting) != FT_OK) {
            return LIBUSB_ERROR_NO_DEVICE;
        }
        DWORD taken = 0;
        const DWORD want = std::min<DWORD>(waiting, static_cast<DWORD>(room));
        if (want > 0 && bench.read(channel, data + offset + 2, want, &taken) != FT_OK) {
            return LIBUSB_ERROR_NO_DEVICE;
        }
        std::memcpy(data + offset, ModemStatus, 2);
        offset += 2 + static_cast<int>(taken);
        lastFull = static_cast<int>(taken) == packet - 2;
    }
    *moved = offset;
    return LIBUSB_SUCCESS;
}

int bulkOut(SimBench& bench, FT_HANDLE channel, const unsigned char* data, int length, int* moved) {
    bench.records().countCall("usb_bulk_out");
    DWORD written = 0;
    const FT_STATUS status = bench.write(channel, data, static_cast<DWORD>(length), &written);
    *moved = static_cast<int>(written);
    if (status != FT_OK) {
        return bench.fault(Fault::WriteStatus) ? LIBUSB_ERROR_IO : LIBUSB_ERROR_NO_DEVICE;
    }
    // An adapter that takes no more leaves the rest to the transfer's time-out.
    return static_cast<int>(written) < length ? LIBUSB_ERROR_TIMEOUT : LIBUSB_SUCCESS;
}

void completeTransfer(libusb_transfer* transfer, int result) {
    switch (result) {
        case LIBUSB_SUCCESS:
            transfer->status = LIBUSB_TRANSFER_COMPLETED;
            break;
        case LIBUSB_ERROR_TIMEOUT:
            transfer->status = LIBUSB_TRANSFER_TIMED_OUT;
            break;
        case LIBUSB_ERROR_NO_DEVICE:
            transfer->status = LIBUSB_TRANSFER_NO_DEVICE;
            break;
        default:
            transfer->status = LIBUSB_TRANSFER_ERROR;
            break;
    }
    const bool freeIt = (transfer->flags & LIBUSB_TRANSFER_FREE_TRANSFER) != 0;
    if (transfer->callback) {
        transfer->callback(transfer);
    }
    if (freeIt) {
        libusb_free_transfer(transfer);
    }
}

// Runs the transfers submitted before this call; those their callbacks submit wait for the
// next one, as the next USB frame would.
int runSubmitted(libusb_context* ctx, int* completed) {
    std::vector<libusb_transfer*> due;
    due.swap(ctx->submitted);
    for (libusb_transfer* transfer : due) {
        if (completed && *completed) {
            ctx->submitted.push_back(transfer);
            continue;
        }
        transfer->actual_length = 0;
        int result = LIBUSB_ERROR_NOT_SUPPORTED;
        if (transfer->type == LIBUSB_TRANSFER_TYPE_BULK) {
            result = bulk(transfer->dev_handle, transfer->endpoint, transfer->buffer,
                          transfer->length, &transfer->actual_length, transfer->timeout);
        }
        completeTransfer(transfer, result);
    }
    return LIBUSB_SUCCESS;
}

}  // namespace

libusb_context& defaultContext() {
    static libusb_context* const context = new libusb_context;
    return *context;
}

int bulk(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data, int length,
         int* moved, unsigned timeoutMs) {
    SimBench& bench = SimBench::instance();
    *moved = 0;
    if (gone(bench, handle->dev)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    const int number = endpointInterface(handle->dev, endpoint);
    FT_HANDLE channel = claimedChannel(handle, number);
    if (!channel || length < 0 || (!data && length > 0)) {
        return channel ? LIBUSB_ERROR_INVALID_PARAM : LIBUSB_ERROR_NOT_FOUND;
    }
    if (bench.counts(Fault::BulkTimeout, false)) {
        return LIBUSB_ERROR_TIMEOUT;
    }
    if (endpoint & LIBUSB_ENDPOINT_IN) {
        return bulkIn(bench, channel, handle->dev->channels[static_cast<std::size_t>(number)],
                      handle->dev->usb.bulkPacketSize(), data, length, moved, timeoutMs);
    }
    return bulkOut(bench, channel, data, length, moved);
}

}  // namespace usbface

using namespace usbface;

extern "C" {

int LIBUSB_CALL libusb_bulk_transfer(libusb_device_handle* handle, unsigned char endpoint,
                                     unsigned char* data, int length, int* transferred,
                                     unsigned int timeout) {
    enter("libusb_bulk_transfer");
    int moved = 0;
    const int result =
        handle ? bulk(handle, endpoint, data, length, &moved, timeout) : LIBUSB_ERROR_INVALID_PARAM;
    if (transferred) {
        *transferred = moved;
    }
    return result;
}

// The device has bulk endpoints only: an interrupt transfer to one of them is refused as the
// kernel refuses it, one to an endpoint it lacks finds none.
int LIBUSB_CALL libusb_interrupt_transfer(libusb_device_handle* handle, unsigned char endpoint,
                                          unsigned char*, int, int* transferred, unsigned int) {
    SimBench& bench = enter("libusb_interrupt_transfer");
    if (transferred) {
        *transferred = 0;
    }
    if (!handle) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    if (gone(bench, handle->dev)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    return endpointInterface(handle->dev, endpoint) < 0 ? LIBUSB_ERROR_NOT_FOUND
                                                        : LIBUSB_ERROR_INVALID_PARAM;
}

libusb_transfer* LIBUSB_CALL libusb_alloc_transfer(int isoPackets) {
    enter("libusb_alloc_transfer");
    if (isoPackets < 0) {
        return nullptr;
    }
    const std::size_t size = sizeof(libusb_transfer) + sizeof(libusb_iso_packet_descriptor) *
                                                           static_cast<std::size_t>(isoPackets);
    void* memory = std::calloc(1, size);
    return static_cast<libusb_transfer*>(memory);
}

void LIBUSB_CALL libusb_free_transfer(libusb_transfer* transfer) {
    enter("libusb_free_transfer");
    if (!transfer) {
        return;
    }
    if (transfer->flags & LIBUSB_TRANSFER_FREE_BUFFER) {
        std::free(transfer->buffer);
    }
    std::free(transfer);
}

// Transfers wait for the event handling of the context of the libusb_init they came from;
// there is one list per process here, which is the same for a single host.
int LIBUSB_CALL libusb_submit_transfer(libusb_transfer* transfer) {
    SimBench& bench = enter("libusb_submit_transfer");
    if (!transfer || !transfer->dev_handle) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    if (gone(bench, transfer->dev_handle->dev)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    std::vector<libusb_transfer*>& queue = defaultContext().submitted;
    if (std::find(queue.begin(), queue.end(), transfer) != queue.end()) {
        return LIBUSB_ERROR_BUSY;
    }
    queue.push_back(transfer);
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_cancel_transfer(libusb_transfer* transfer) {
    enter("libusb_cancel_transfer");
    std::vector<libusb_transfer*>& queue = defaultContext().submitted;
    const auto found = std::find(queue.begin(), queue.end(), transfer);
    if (found == queue.end()) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    queue.erase(found);
    transfer->status = LIBUSB_TRANSFER_CANCELLED;
    transfer->actual_length = 0;
    const bool freeIt = (transfer->flags & LIBUSB_TRANSFER_FREE_TRANSFER) != 0;
    if (transfer->callback) {
        transfer->callback(transfer);
    }
    if (freeIt) {
        libusb_free_transfer(transfer);
    }
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_handle_events_timeout_completed(libusb_context*, timeval*, int* completed) {
    enter("libusb_handle_events_timeout_completed");
    return runSubmitted(&defaultContext(), completed);
}

int LIBUSB_CALL libusb_handle_events_timeout(libusb_context*, timeval*) {
    enter("libusb_handle_events_timeout");
    return runSubmitted(&defaultContext(), nullptr);
}

int LIBUSB_CALL libusb_handle_events(libusb_context*) {
    enter("libusb_handle_events");
    return runSubmitted(&defaultContext(), nullptr);
}

int LIBUSB_CALL libusb_handle_events_completed(libusb_context*, int* completed) {
    enter("libusb_handle_events_completed");
    return runSubmitted(&defaultContext(), completed);
}

// No file descriptors to poll: the transfers run when the events are handled. A host that
// polls learns from the next time-out that there is work to do.
const libusb_pollfd** LIBUSB_CALL libusb_get_pollfds(libusb_context*) {
    enter("libusb_get_pollfds");
    return static_cast<const libusb_pollfd**>(std::calloc(1, sizeof(libusb_pollfd*)));
}

void LIBUSB_CALL libusb_free_pollfds(const libusb_pollfd** pollfds) {
    enter("libusb_free_pollfds");
    std::free(static_cast<void*>(pollfds));
}

void LIBUSB_CALL libusb_set_pollfd_notifiers(libusb_context*, libusb_pollfd_added_cb,
                                             libusb_pollfd_removed_cb, void*) {
    enter("libusb_set_pollfd_notifiers");
}

// 1 with a zero time-out while transfers wait to run, 0 when none do.
int LIBUSB_CALL libusb_get_next_timeout(libusb_context*, timeval* tv) {
    enter("libusb_get_next_timeout");
    if (defaultContext().submitted.empty()) {
        return 0;
    }
    if (tv) {
        *tv = timeval{};
    }
    return 1;
}

}  // extern "C"
