// GetNyxEvaluation, EvaluateNyxList, GetTimeValues, GetNyxUnits.
#include <cstdio>
#include <vector>

#include "acquisition/evaluation.h"
#include "acquisition/handler_support.h"
#include "acquisition/handlers.h"
#include "device/device_state.h"

namespace acquisition {

nyx::HostCode GetNyxEvaluation(host::XtraInstance* self, nyx::CallRecord* call) {
    const int32_t ch = host::ArgInteger(self, call, 1);
    nyx::Value* list = host::ResultNewList(self, call);
    device::DeviceState* d = self->device;
    if (!d || !acquisition::PrepareEvaluation(acquisition::AllocatorOf(self), &d->capture, &d->captureFile, acquisition::SinkOf(self))) return nyx::kOk;
    acquisition::ChannelValues values;
    const char* name = nullptr;
    if (!acquisition::EvaluateChannel(&d->capture, ch, &values, &name)) return nyx::kOk;
    if (name && device::edition::kReportsEvaluation) {
        char text[64];
        std::snprintf(text, sizeof text, "Eval Chanel: %s - Count: %ld\n", name, static_cast<long>(values.Count()));
        host::Print(self, text);
    }
    if (values.bytes) host::AppendIntegers(self, list, values.bytes, values.byteCount);
    else host::AppendIntegers(self, list, values.wide.data(), static_cast<int32_t>(values.wide.size()));
    return nyx::kOk;
}

nyx::HostCode EvaluateNyxList(host::XtraInstance* self, nyx::CallRecord* call) {
    const nyx::Value* source = host::Arg(call, 1);
    const int32_t n = host::ListCount(self, source);
    const int32_t ch = host::ArgInteger(self, call, 2);
    nyx::Value* list = host::ResultNewList(self, call);
    if (n <= 0 || ch <= 0) return nyx::kOk;
    if (!acquisition::IsFrameChannel(ch)) return nyx::kOk;  // no item is read
    std::vector<int32_t> bytes(static_cast<size_t>(n));
    host::ReadIntegerList(self, source, bytes.data(), n);
    const std::vector<int32_t> values = acquisition::EvaluateFrameBytes(bytes, ch);
    host::AppendIntegers(self, list, values.data(), static_cast<int32_t>(values.size()));
    return nyx::kOk;
}

nyx::HostCode GetTimeValues(host::XtraInstance* self, nyx::CallRecord* call) {
    nyx::Value* list = host::ResultNewList(self, call);
    if (!self->device) return nyx::kOk;
    const std::vector<double> times = acquisition::TimeValues(self->device->capture);
    host::AppendFloats(self, list, times.data(), static_cast<int32_t>(times.size()));
    return nyx::kOk;
}

nyx::HostCode GetNyxUnits(host::XtraInstance* self, nyx::CallRecord* call) {
    const int32_t num = host::ArgInteger(self, call, 1);
    nyx::Value* list = host::ResultNewList(self, call);
    if (!self->device) return nyx::kOk;
    const std::vector<double> units = acquisition::Units(self->device->capture, num);
    host::AppendFloats(self, list, units.data(), static_cast<int32_t>(units.size()));
    return nyx::kOk;
}

}  // namespace acquisition
