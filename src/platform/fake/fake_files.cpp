// Regular files for tests: the backend's real files, with a disk that can
// fill (fake::LimitFileSpace) and reads that can fail (fake::FailFileReads).
#include "platform/fake/fake_world.h"
#include "platform/files.h"
#include "platform/files/files_raw.h"

namespace platform {
namespace files {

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
    // Bytes over the file's own length take no space; of the rest, what
    // fits reaches the file and the write then fails, as on a full disk.
    uint64_t at = 0, length = 0;
    if (!RawFileOffset(file, &at) || !FileLength(file, &length)) return false;
    const uint64_t over = at < length ? length - at : 0;
    const uint64_t grows = count > over ? count - over : 0;
    const uint64_t room = static_cast<uint64_t>(w.fileSpace);
    const uint32_t fits = grows <= room ? count : static_cast<uint32_t>(over + room);
    if (fits > 0 && !RawWriteFileBytes(file, bytes, fits)) return false;
    w.fileSpace -= static_cast<int64_t>(grows <= room ? grows : room);
    return fits == count;
}

}  // namespace files
}  // namespace platform

namespace platform {
namespace fake {

void LimitFileSpace(int64_t bytes) { TheWorld().fileSpace = bytes < 0 ? -1 : bytes; }
void FailFileReads(int times) { TheWorld().failFileReads = times; }
uint64_t FileBytesRead() { return TheWorld().fileBytesRead; }

}  // namespace fake
}  // namespace platform
