// Regular files for tests: the backend's real files, with a disk that can
// fill (fake::LimitFileSpace) and reads that can fail (fake::FailFileReads).
#include "platform/fake/fake_world.h"
#include "platform/files.h"
#include "platform/files/files_raw.h"

namespace platform {

int32_t ReadFileBytes(File* file, void* buffer, uint32_t count) {
    fake::World& w = fake::TheWorld();
    if (w.failFileReads != 0) {
        if (w.failFileReads > 0) --w.failFileReads;
        return -1;
    }
    const int32_t n = RawReadFileBytes(file, buffer, count);
    if (n > 0) w.fileBytesRead += static_cast<uint64_t>(n);
    return n;
}

bool WriteFileBytes(File* file, const void* bytes, uint32_t count) {
    fake::World& w = fake::TheWorld();
    if (w.fileSpace < 0) return RawWriteFileBytes(file, bytes, count);
    // What fits reaches the file, the rest fails as on a full disk.
    const uint32_t fits = static_cast<int64_t>(count) <= w.fileSpace ? count : static_cast<uint32_t>(w.fileSpace);
    if (fits > 0 && !RawWriteFileBytes(file, bytes, fits)) return false;
    w.fileSpace -= fits;
    return fits == count;
}

}  // namespace platform

namespace fake {

void LimitFileSpace(int64_t bytes) { TheWorld().fileSpace = bytes < 0 ? -1 : bytes; }
void FailFileReads(int times) { TheWorld().failFileReads = times; }
uint64_t FileBytesRead() { return TheWorld().fileBytesRead; }

}  // namespace fake
