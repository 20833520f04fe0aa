// Builds without EDFlib or libsoxr: no EDF replay.
#include "sim/sim_link.h"

namespace sim {

bool LoadEdfChannels(const std::string&, const std::string&, std::vector<uint8_t>*, std::string* error,
                     std::vector<std::string>*) {
    *error = "--replay-edf needs EDFlib and libsoxr, which this build lacks (install libedf-dev and libsoxr-dev)";
    return false;
}

}  // namespace sim
