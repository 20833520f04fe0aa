// Regular files in memory (platform/files.h), for tests that would spend
// their time in the file system: the fuzz target of the capture and
// bio-data files links this instead of the real files of the target
// (backend "fakemem", src/platform/CMakeLists.txt). The files live in the
// fake world (fake_world.h), so fake::Reset removes them.
//
// The same semantics as files_posix.cpp, for what the plug-in does with
// them: a kRead file only reads and the others only write; kAppend starts
// at the end but writes at the current offset (a seek moves it); a write
// past the end fills the gap with zeros; a truncate leaves the offset
// alone; two opens of one name are one file (one identity); a claim
// conflicts with every other claim of the file until its File is closed.
// Names are compared as given: there are no folders, "./a" is not "a".
// The disk-full and read-error faults are fake_files.cpp's, over the raw
// reads and writes below.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "platform/fake/fake_world.h"
#include "platform/files.h"
#include "platform/files/files_raw.h"

namespace platform {
namespace files {

struct File {
    std::shared_ptr<fake::MemoryFile> node;
    uint64_t offset = 0;
    bool reads = false;  // kRead: reads only; else writes only
};

File* OpenRegularFile(const char* path, FileMode mode) {
    if (!path || !*path) return nullptr;
    fake::World& w = fake::TheWorld();
    auto it = w.memoryFiles.find(path);
    if (it == w.memoryFiles.end()) {
        if (mode == FileMode::kRead) return nullptr;
        // Indexes are never reused, not even after fake::Reset: a File
        // still open from before it keeps its identity.
        static uint64_t lastIndex = 0;
        std::shared_ptr<fake::MemoryFile> node;
        if (!w.spareFiles.empty()) {  // emptied by fake::Reset
            node = std::move(w.spareFiles.back());
            w.spareFiles.pop_back();
        } else {
            node = std::make_shared<fake::MemoryFile>();
        }
        node->index = ++lastIndex;
        it = w.memoryFiles.emplace(path, std::move(node)).first;
    }
    File* f = new (std::nothrow) File;
    if (!f) return nullptr;
    f->node = it->second;
    f->reads = mode == FileMode::kRead;
    if (mode == FileMode::kTruncate) f->node->bytes.clear();
    if (mode == FileMode::kAppend) f->offset = f->node->bytes.size();
    return f;
}

int32_t RawReadFileBytes(File* file, void* buffer, uint32_t count) {
    if (!file || !file->reads) return -1;
    if (count > 0x7FFFFFFFu) count = 0x7FFFFFFFu;
    const std::vector<uint8_t>& bytes = file->node->bytes;
    if (file->offset >= bytes.size()) return 0;
    const uint64_t n = std::min<uint64_t>(count, bytes.size() - file->offset);
    std::memcpy(buffer, bytes.data() + file->offset, static_cast<size_t>(n));
    file->offset += n;
    return static_cast<int32_t>(n);
}

bool RawWriteFileBytes(File* file, const void* bytes, uint32_t count) {
    if (!file || file->reads) return false;
    std::vector<uint8_t>& to = file->node->bytes;
    const uint64_t end = file->offset + count;
    if (file->offset == to.size()) {  // at the end: appended as they are
        const uint8_t* from = static_cast<const uint8_t*>(bytes);
        to.insert(to.end(), from, from + count);
    } else {
        if (end > to.size()) to.resize(static_cast<size_t>(end));  // a gap reads as zeros
        if (count > 0) std::memcpy(to.data() + file->offset, bytes, count);
    }
    file->offset = end;
    return true;
}

bool RawFileOffset(File* file, uint64_t* offset) {
    if (!file) return false;
    *offset = file->offset;
    return true;
}

bool SeekFile(File* file, uint64_t offset) {
    if (!file || offset > 0x7FFFFFFFFFFFFFFFull) return false;
    file->offset = offset;
    return true;
}

bool FileLength(File* file, uint64_t* length) {
    if (!file) return false;
    *length = file->node->bytes.size();
    return true;
}

bool TruncateFile(File* file, uint64_t length) {
    // A descriptor opened for reading cannot be cut (EINVAL on POSIX).
    if (!file || file->reads || length > 0x7FFFFFFFFFFFFFFFull) return false;
    file->node->bytes.resize(static_cast<size_t>(length));
    return true;
}

bool GetFileIdentity(File* file, FileIdentity* id) {
    if (!file) return false;
    id->volume = 1;
    id->index = file->node->index;
    return true;
}

bool IsFileAt(File* file, const char* path) {
    if (!file || !path) return false;
    const fake::World& w = fake::TheWorld();
    auto it = w.memoryFiles.find(path);
    return it != w.memoryFiles.end() && it->second == file->node;
}

ClaimOutcome ClaimFile(const char* path, File** claim) {
    *claim = nullptr;
    File* f = OpenRegularFile(path, FileMode::kAppend);
    if (!f) return ClaimOutcome::kUnavailable;
    if (f->node->claimedBy) {
        CloseFile(f);
        return ClaimOutcome::kHeld;
    }
    f->node->claimedBy = f;
    *claim = f;
    return ClaimOutcome::kClaimed;
}

bool CloseFile(File* file) {
    if (!file) return true;
    if (file->node->claimedBy == file) file->node->claimedBy = nullptr;
    delete file;
    return true;
}

}  // namespace files
}  // namespace platform
