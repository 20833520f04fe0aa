// Regular files for the capture file and bio-data playback: opened only when
// they are regular files, so a FIFO, a device or a folder of that name is
// refused at once instead of blocking a call (a FIFO blocks in open, a
// device such as /dev/zero never ends a line).
//
// Every call reports failure through its result and never throws. A File is
// owned by the caller from OpenRegularFile until CloseFile. Offsets and
// lengths are in bytes from the start of the file (64-bit on every target).
#pragma once

#include <cstdint>

namespace platform {
namespace files {

struct File;  // an open regular file (a descriptor on POSIX, a HANDLE on Windows)

enum class FileMode {
    kRead,      // existing file, read from offset 0
    kAppend,    // created when missing; writes go to the end
    kTruncate,  // created when missing, emptied; writes start at offset 0
};

// Null when the file is missing (kRead), is not a regular file, or cannot be
// opened. A name that is not a regular file is never truncated.
File* OpenRegularFile(const char* path, FileMode mode);

// Reads up to `count` bytes at the current offset: the number read (0 at
// the end of the file), or -1 on an I/O error.
int32_t ReadFileBytes(File* file, void* buffer, uint32_t count);

// Writes all `count` bytes (at the end for kAppend); false when any of them
// could not be written (a full disk, an I/O error). Part of them may then
// be in the file: TruncateFile takes them back.
bool WriteFileBytes(File* file, const void* bytes, uint32_t count);

bool SeekFile(File* file, uint64_t offset);
bool FileLength(File* file, uint64_t* length);
// Cuts (or extends) the file to `length` bytes.
bool TruncateFile(File* file, uint64_t length);

// Which file an open File is: the volume and the file's index on it (device
// and inode on POSIX, volume serial and file index on Windows). Two opens
// of one file give the same identity, whatever names led to it.
struct FileIdentity {
    uint64_t volume;
    uint64_t index;
};
bool GetFileIdentity(File* file, FileIdentity* id);
inline bool SameFileIdentity(const FileIdentity& a, const FileIdentity& b) {
    return a.volume == b.volume && a.index == b.index;
}
// True when `path` now names the file that `file` has open (false when it
// names another file, or none).
bool IsFileAt(File* file, const char* path);

// A writer's claim on a regular file (the capture file's companion
// "<name>.lock"): the file opened for writing (created when missing) with an
// exclusive lock on the one byte at kClaimOffset, far beyond any real
// file's length, so no reader of it is ever blocked (Windows locks are
// mandatory over the bytes they cover; POSIX locks are advisory). The
// lock is held until CloseFile(claim). It conflicts with every other claim
// of the same file, by this process or another: on POSIX an open file
// description lock (F_OFD_SETLK), which conflicts with other descriptions
// of this process too and with the classic fcntl locks that Wine's server
// places for a Windows program's LockFileEx; on Windows LockFileEx, whose
// locks conflict between handles of one process too.
constexpr uint64_t kClaimOffset = 1ull << 62;
enum class ClaimOutcome {
    kClaimed,      // *claim holds the lock
    kHeld,         // another claim holds it; nothing was kept open
    kUnavailable,  // not a regular file, cannot be opened for writing, or its
                   // file system has no locks: nothing claimed, nothing open
};
ClaimOutcome ClaimFile(const char* path, File** claim);

// Closes and frees `file` (null is allowed). False when the close reported
// an error, i.e. written bytes may not have reached the file.
bool CloseFile(File* file);

}  // namespace files
}  // namespace platform
