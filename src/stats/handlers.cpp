// Lingo handlers of the range statistics. Each statistic copies the list
// argument into a zero-padded array of doubles (standard allocator, freed
// before returning), attaches it to the instance's RangeStats and stores the
// statistic as a float. An empty list, a missing RangeStats or a failed
// allocation give 0.0 and leave the limits untouched.
#include "stats/handlers.h"

#include <cstdlib>

#include "host/host_io.h"
#include "stats/range_stats.h"

namespace stats {

RangeStats* NewRangeStats(host::XtraInstance* self) { return host::NewZeroedRecord<RangeStats>(self); }

namespace {

using Statistic = double (*)(RangeStats*);

nyx::HostCode RunStatistic(host::XtraInstance* self, nyx::CallRecord* call, Statistic op) {
    double result = 0.0;
    const nyx::Value* field = host::Arg(call, 1);
    const int32_t count = host::ListCount(self, field);
    RangeStats* rs = self->rangeStats;
    if (count > 0 && rs) {
        const size_t slots = static_cast<size_t>(count) + kRangeStatsSpare;
        double* values = static_cast<double*>(std::calloc(slots, sizeof(double)));
        if (values) {
            // Items that are not numbers read as 0.0 (the conversion's preset).
            host::ReadFloatList(self, field, values, count);
            stats::SetData(rs, values, count);
            result = op(rs);
            rs->data = nullptr;  // the array is gone after this call
            rs->count = 0;
            std::free(values);
        }
    }
    host::ResultFloat(self, call, result);
    return nyx::kOk;
}

}  // namespace

nyx::HostCode SetLimits(host::XtraInstance* self, nyx::CallRecord* call) {
    const int32_t n = host::ArgInteger(self, call, 1);
    const int32_t start = host::ArgInteger(self, call, 2);
    const int32_t endpos = host::ArgInteger(self, call, 3);
    // Negative numbers become large unsigned ones on purpose.
    if (n != 0 && self->rangeStats)
        stats::SetLimits(self->rangeStats, static_cast<uint32_t>(n), static_cast<uint32_t>(start),
                         static_cast<uint32_t>(endpos));
    host::ResultInteger(self, call, 1);
    return nyx::kOk;
}

nyx::HostCode DoAM(host::XtraInstance* self, nyx::CallRecord* call) { return RunStatistic(self, call, stats::AM); }
nyx::HostCode DoGM(host::XtraInstance* self, nyx::CallRecord* call) { return RunStatistic(self, call, stats::GM); }
nyx::HostCode DoQM(host::XtraInstance* self, nyx::CallRecord* call) { return RunStatistic(self, call, stats::QM); }
nyx::HostCode DoHM(host::XtraInstance* self, nyx::CallRecord* call) { return RunStatistic(self, call, stats::HM); }
nyx::HostCode DoVar(host::XtraInstance* self, nyx::CallRecord* call) { return RunStatistic(self, call, stats::Var); }
nyx::HostCode DoRVar(host::XtraInstance* self, nyx::CallRecord* call) { return RunStatistic(self, call, stats::RVar); }
nyx::HostCode DoADev(host::XtraInstance* self, nyx::CallRecord* call) { return RunStatistic(self, call, stats::ADev); }
nyx::HostCode DoSDev(host::XtraInstance* self, nyx::CallRecord* call) { return RunStatistic(self, call, stats::SDev); }
nyx::HostCode GetMax(host::XtraInstance* self, nyx::CallRecord* call) { return RunStatistic(self, call, stats::Max); }
nyx::HostCode GetMin(host::XtraInstance* self, nyx::CallRecord* call) { return RunStatistic(self, call, stats::Min); }

}  // namespace stats
