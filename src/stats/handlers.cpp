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

RangeStats* NewRangeStats(XtraInstance* self) { return hostio::NewZeroedRecord<RangeStats>(self); }

}  // namespace stats

namespace {

using Statistic = double (*)(RangeStats*);

nyx::HostCode RunStatistic(XtraInstance* self, nyx::CallRecord* call, Statistic op) {
    double result = 0.0;
    const nyx::Value* field = hostio::Arg(call, 1);
    const int32_t count = hostio::ListCount(self, field);
    RangeStats* rs = self->rangeStats;
    if (count > 0 && rs) {
        const size_t slots = static_cast<size_t>(count) + kRangeStatsSpare;
        double* values = static_cast<double*>(std::calloc(slots, sizeof(double)));
        if (values) {
            // Items that are not numbers read as 0.0 (the conversion's preset).
            hostio::ReadFloatList(self, field, values, count);
            stats::SetData(rs, values, count);
            result = op(rs);
            rs->data = nullptr;  // the array is gone after this call
            rs->count = 0;
            std::free(values);
        }
    }
    hostio::ResultFloat(self, call, result);
    return nyx::kOk;
}

}  // namespace

namespace stats {

nyx::HostCode SetLimits(XtraInstance* self, nyx::CallRecord* call) {
    const int32_t n = hostio::ArgInteger(self, call, 1);
    const int32_t start = hostio::ArgInteger(self, call, 2);
    const int32_t endpos = hostio::ArgInteger(self, call, 3);
    // Negative numbers become large unsigned ones on purpose.
    if (n != 0 && self->rangeStats)
        stats::SetLimits(self->rangeStats, static_cast<uint32_t>(n), static_cast<uint32_t>(start),
                         static_cast<uint32_t>(endpos));
    hostio::ResultInteger(self, call, 1);
    return nyx::kOk;
}

nyx::HostCode DoAM(XtraInstance* self, nyx::CallRecord* call) { return RunStatistic(self, call, stats::AM); }
nyx::HostCode DoGM(XtraInstance* self, nyx::CallRecord* call) { return RunStatistic(self, call, stats::GM); }
nyx::HostCode DoQM(XtraInstance* self, nyx::CallRecord* call) { return RunStatistic(self, call, stats::QM); }
nyx::HostCode DoHM(XtraInstance* self, nyx::CallRecord* call) { return RunStatistic(self, call, stats::HM); }
nyx::HostCode DoVar(XtraInstance* self, nyx::CallRecord* call) { return RunStatistic(self, call, stats::Var); }
nyx::HostCode DoRVar(XtraInstance* self, nyx::CallRecord* call) { return RunStatistic(self, call, stats::RVar); }
nyx::HostCode DoADev(XtraInstance* self, nyx::CallRecord* call) { return RunStatistic(self, call, stats::ADev); }
nyx::HostCode DoSDev(XtraInstance* self, nyx::CallRecord* call) { return RunStatistic(self, call, stats::SDev); }
nyx::HostCode GetMax(XtraInstance* self, nyx::CallRecord* call) { return RunStatistic(self, call, stats::Max); }
nyx::HostCode GetMin(XtraInstance* self, nyx::CallRecord* call) { return RunStatistic(self, call, stats::Min); }

}  // namespace stats
