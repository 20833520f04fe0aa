// Builds without EDFlib: no EDF replay.
#include "sim/sim_link.h"

namespace sim {

bool LoadEdfChannels(const std::string&, const std::string&, std::vector<uint8_t>*, std::string* error) {
    *error = "--replay-edf needs EDFlib, which this build lacks (install libedf-dev)";
    return false;
}

}  // namespace sim
