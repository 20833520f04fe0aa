// Reads and writes of regular files as the backend makes them (the
// plug-ins' build; tests link fake/fake_files.cpp instead).
#include "platform/files.h"
#include "platform/files/files_raw.h"

namespace platform {
namespace files {

int32_t ReadFileBytes(File* file, void* buffer, uint32_t count) { return RawReadFileBytes(file, buffer, count); }

bool WriteFileBytes(File* file, const void* bytes, uint32_t count) { return RawWriteFileBytes(file, bytes, count); }

}  // namespace files
}  // namespace platform
