// The module's count of live interface objects.
#include "xtra/interface_object.h"
#include "xtra/interfaces.h"

namespace xtra {
namespace {

uint32_t liveObjects = 0;  // starts at 0 when the library loads

}  // namespace

void CountObject(int delta) { liveObjects += static_cast<uint32_t>(delta); }

uint32_t LiveObjects() { return liveObjects; }

}  // namespace xtra
