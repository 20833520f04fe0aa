// Driver controls of a connected port: timeouts, escape functions, flush,
// purge, and the error report.
#include "platform/platform.h"
#include "serial/connection_ops.h"

namespace serial {

uint32_t EscapeCode(int32_t func) {
    using namespace platform;
    static constexpr uint32_t kCodes[] = {kSetDtr, kClrDtr, kSetRts, kClrRts, kSetXon, kSetXoff, kSetBreak, kClrBreak};
    return func >= 1 && func <= 8 ? kCodes[func - 1] : 0;
}

uint32_t PurgeFlags(int32_t flag) {
    using namespace platform;
    switch (flag) {
        case 0: return kPurgeTxAbort | kPurgeRxAbort | kPurgeTxClear | kPurgeRxClear;
        case 1: return kPurgeTxAbort | kPurgeTxClear;
        case 2: return kPurgeRxAbort | kPurgeRxClear;
        default: return 0;
    }
}

int32_t CommErrorCode(uint32_t ceFlags, uint8_t syncStatus) {
    using namespace platform;
    // In rising code order: a later match replaces an earlier one.
    static constexpr uint32_t kByCode[] = {kCeBreak, kCeFrame, kCeIoe, kCeOverrun, kCeRxOver, kCeRxParity, kCeTxFull, kCeMode};
    int32_t code = 0;
    for (int32_t i = 0; i < 8; ++i)
        if (ceFlags & kByCode[i]) code = i + 1;
    return syncStatus == kSyncLost ? kSyncLost : code;
}

int32_t SetTimeouts(DeviceState* d, int32_t time, int32_t factor) {
    if (!d->link.connected) return 0;
    if (factor > 65535) factor = 65535;
    platform::CommTimeouts t{};
    t.readIntervalTimeout = platform::kMaxDword;
    t.readTotalTimeoutMultiplier = static_cast<uint32_t>(factor);
    t.readTotalTimeoutConstant = static_cast<uint32_t>(time);
    t.writeTotalTimeoutMultiplier = static_cast<uint32_t>(factor);
    t.writeTotalTimeoutConstant = static_cast<uint32_t>(time);
    return platform::SetCommTimeouts(d->link.portHandle, &t) ? 1 : 0;
}

int32_t Escape(DeviceState* d, int32_t func) {
    if (!d->link.connected) return 0;
    const uint32_t code = EscapeCode(func);
    if (code == 0) return 0;
    return platform::EscapeCommFunction(d->link.portHandle, code) ? 1 : 0;
}

int32_t Flush(DeviceState* d) {
    if (!d->link.connected) return 0;
    return platform::FlushFileBuffers(d->link.portHandle) ? 1 : 0;
}

int32_t Purge(DeviceState* d, int32_t flag) {
    if (!d->link.connected) return 0;
    const uint32_t flags = PurgeFlags(flag);
    if (flags == 0) return 0;
    return platform::PurgeComm(d->link.portHandle, flags) ? 1 : 0;
}

int32_t ReadCommError(DeviceState* d) {
    uint32_t flags = 0;
    if (d->link.portHandle && !platform::ClearCommError(d->link.portHandle, &flags, nullptr)) flags = 0;
    return CommErrorCode(flags, d->capture.syncStatus);
}

}  // namespace serial
