#include "stage/host/diagnostics.h"

#include <cstdio>

#include "common/printable.h"
#include "nyx/abi.h"

namespace stage {

void SayLine(const std::string& line) {
    std::fflush(stdout);
    std::fprintf(stderr, "nyx-stage: %s\n", nyxtools::Printable(line).c_str());
}

void Diagnostics::Report(const std::string& line) {
    ++count_;
    SayLine(line);
}

std::string GuidText(const void* guid) {
    const nyx::Guid* g = static_cast<const nyx::Guid*>(guid);
    char buf[48];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g->data1), g->data2, g->data3, g->data4[0], g->data4[1], g->data4[2],
                  g->data4[3], g->data4[4], g->data4[5], g->data4[6], g->data4[7]);
    return buf;
}

std::string HexCode(uint32_t code) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(code));
    return buf;
}

}  // namespace stage
