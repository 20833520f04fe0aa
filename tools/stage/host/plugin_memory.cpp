#include "stage/host/plugin_memory.h"

#if defined(NYX_STAGE_ASAN)
#include <sanitizer/asan_interface.h>

#include <cstdlib>

namespace stage {

void CheckPluginBytesFully(const void* p, size_t size, bool write) {
    void* bad = __asan_region_is_poisoned(const_cast<void*>(p), size);
    if (!bad) return;
    // The report's stack starts in the service the plug-in called.
    __asan_report_error(__builtin_return_address(0), __builtin_frame_address(0), __builtin_frame_address(0), bad,
                        write ? 1 : 0, size);
    std::abort();  // ASan halts on its report; this is in case it was told to go on
}

}  // namespace stage
#endif
