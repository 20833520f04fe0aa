// The backend's own reads and writes of regular files. files_direct.cpp
// passes ReadFileBytes and WriteFileBytes straight through to them; the
// fake backend puts its disk-full and read-error faults in between.
#pragma once

#include <cstdint>

#include "platform/files.h"

namespace platform {
namespace files {

int32_t RawReadFileBytes(File* file, void* buffer, uint32_t count);
// Writes all bytes or fails, possibly after writing part of them.
bool RawWriteFileBytes(File* file, const void* bytes, uint32_t count);
// The current offset, where the next read or write starts.
bool RawFileOffset(File* file, uint64_t* offset);

}  // namespace files
}  // namespace platform
