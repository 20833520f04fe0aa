// The plug-in's bytes the value and list services read and write: the
// handles passed in, the numbers and texts written out.
//
// The fuzz build compiles the value model and these services without
// AddressSanitizer's instrumentation (fuzz/asan_ignore.txt says why), as
// libc is compiled. Like ASan's interceptors of libc, each service entry
// then checks the plug-in's bytes it is about to touch, so that a freed
// handle, a pointer past the end of an array or a buffer shorter than its
// stated size is reported as ASan reports any bad access, with the stack of
// the plug-in's call. Wherever ASan is on the checks run (in the asan
// preset they come on top of the instrumentation); elsewhere they are
// nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stage/host/block_cache.h"  // NYX_STAGE_ASAN
#include "stage/host/fast_paths.h"  // NYX_STAGE_COLD

namespace stage {

#if defined(NYX_STAGE_ASAN)
// The whole check, and ASan's report when a byte is bad (which does not
// return).
NYX_STAGE_COLD void CheckPluginBytesFully(const void* p, size_t size, bool write);

#if defined(__x86_64__) && defined(__linux__)
// ASan's fixed shadow on x86-64 Linux: the shadow byte of address a, which
// tells how many of its 8 bytes may be used (0: all), is at (a >> 3) +
// this. fuzz_plugin_memory_check holds it to the runtime's own mapping.
constexpr uintptr_t kAsanShadowOffset = 0x7fff8000;
#endif

// Reads shadow bytes, which ASan's own checks must not be applied to.
__attribute__((no_sanitize("address"))) inline void CheckPluginBytes(const void* p, size_t size, bool write) {
    if (!p || size == 0) return;
#if defined(__x86_64__) && defined(__linux__)
    // The common case, a handle or a number of up to 16 bytes: every
    // 8-byte granule it touches (at most three) wholly usable.
    if (size <= 16) {
        const uintptr_t a = reinterpret_cast<uintptr_t>(p);
        const unsigned char* first = reinterpret_cast<const unsigned char*>((a >> 3) + kAsanShadowOffset);
        const unsigned char* last = reinterpret_cast<const unsigned char*>(((a + size - 1) >> 3) + kAsanShadowOffset);
        if ((first[0] | *last | first[last > first ? 1 : 0]) == 0) return;
    }
#endif
    CheckPluginBytesFully(p, size, write);
}
#else
inline void CheckPluginBytes(const void*, size_t, bool) {}
#endif

// The services read `size` bytes of the plug-in's at p (null passes: the
// services answer a null themselves).
inline void CheckPluginRead(const void* p, size_t size) { CheckPluginBytes(p, size, false); }
// The services write `size` bytes at p.
inline void CheckPluginWrite(void* p, size_t size) { CheckPluginBytes(p, size, true); }

}  // namespace stage
