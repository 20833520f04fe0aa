// Driver controls of a connected port: timeouts, escape functions, flush,
// purge, and the error report.
#include "platform/platform.h"
#include "serial/connection_ops.h"
#include "serial/serial_port.h"

namespace serial {

uint32_t EscapeCode(int32_t func) {
    using namespace platform::port;
    static constexpr uint32_t kCodes[] = {kSetDtr, kClrDtr, kSetRts, kClrRts, kSetXon, kSetXoff, kSetBreak, kClrBreak};
    return func >= 1 && func <= 8 ? kCodes[func - 1] : 0;
}

uint32_t PurgeFlags(int32_t flag) {
    using namespace platform::port;
    switch (flag) {
        case 0: return kPurgeTxAbort | kPurgeRxAbort | kPurgeTxClear | kPurgeRxClear;
        case 1: return kPurgeTxAbort | kPurgeTxClear;
        case 2: return kPurgeRxAbort | kPurgeRxClear;
        default: return 0;
    }
}

int32_t CommErrorCode(uint32_t ceFlags, uint8_t syncStatus) {
    using namespace platform::port;
    // In rising code order: a later match replaces an earlier one.
    static constexpr uint32_t kByCode[] = {kCeBreak, kCeFrame, kCeIoe, kCeOverrun, kCeRxOver, kCeRxParity, kCeTxFull, kCeMode};
    int32_t code = 0;
    for (int32_t i = 0; i < 8; ++i)
        if (ceFlags & kByCode[i]) code = i + 1;
    return syncStatus == device::kSyncLost ? device::kSyncLost : code;
}

bool SetTimeouts(const device::LinkState* link, int32_t time, int32_t factor) {
    if (!link->connected) return false;
    if (factor > 65535) factor = 65535;
    platform::port::CommTimeouts t{};
    t.readIntervalTimeout = platform::port::kMaxDword;
    t.readTotalTimeoutMultiplier = static_cast<uint32_t>(factor);
    t.readTotalTimeoutConstant = static_cast<uint32_t>(time);
    t.writeTotalTimeoutMultiplier = static_cast<uint32_t>(factor);
    t.writeTotalTimeoutConstant = static_cast<uint32_t>(time);
    return platform::port::SetCommTimeouts(link->portHandle, &t);
}

namespace {
// A driver control that takes a code from one of the tables above: false
// when the link is not connected or the code is 0 (an argument outside the
// table), else whether the driver accepted it.
bool Control(const device::LinkState* link, uint32_t code, bool (*call)(platform::port::Port*, uint32_t)) {
    if (!link->connected || code == 0) return false;
    return call(link->portHandle, code);
}
}  // namespace

bool Escape(const device::LinkState* link, int32_t func) {
    return Control(link, EscapeCode(func), platform::port::EscapeCommFunction);
}

bool Flush(const device::LinkState* link) {
    if (!link->connected) return false;
    return platform::port::FlushFileBuffers(link->portHandle);
}

bool Purge(device::LinkState* link, int32_t flag) {
    const bool done = Control(link, PurgeFlags(flag), platform::port::PurgeComm);
    if (done && (PurgeFlags(flag) & platform::port::kPurgeRxClear)) NoteInputPurged(link);
    return done;
}

int32_t ReadCommError(device::DeviceState* d) {
    // The flags the primitives' own queue queries cleared count too: a
    // recording's waits must not hide an overflow from the script.
    return CommErrorCode(TakeCommErrors(&d->link), d->capture.syncStatus);
}

}  // namespace serial
