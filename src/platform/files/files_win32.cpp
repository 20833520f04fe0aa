// Regular files on Windows (see platform/files.h).
#include <windows.h>

#include <new>

#include "platform/files.h"
#include "platform/files/files_raw.h"

namespace platform {
namespace files {

struct File {
    HANDLE handle;
};

File* OpenRegularFile(const char* path, FileMode mode) {
    if (!path || !*path) return nullptr;
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return nullptr;
    const bool read = mode == FileMode::kRead;
    HANDLE h = CreateFileA(path, read ? GENERIC_READ : GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           read ? OPEN_EXISTING : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    // Devices (NUL, COM ports, consoles) and pipes are no files.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return nullptr;
    }
    LARGE_INTEGER zero{};
    if ((mode == FileMode::kTruncate && (!SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(h))) ||
        (mode == FileMode::kAppend && !SetFilePointerEx(h, zero, nullptr, FILE_END))) {
        CloseHandle(h);
        return nullptr;
    }
    File* f = new (std::nothrow) File{h};
    if (!f) CloseHandle(h);
    return f;
}

int32_t RawReadFileBytes(File* file, void* buffer, uint32_t count) {
    if (!file) return -1;
    if (count > 0x7FFFFFFFu) count = 0x7FFFFFFFu;
    DWORD got = 0;
    if (!ReadFile(file->handle, buffer, count, &got, nullptr)) return -1;
    return static_cast<int32_t>(got);
}

bool RawWriteFileBytes(File* file, const void* bytes, uint32_t count) {
    if (!file) return false;
    const char* p = static_cast<const char*>(bytes);
    while (count > 0) {
        DWORD done = 0;
        if (!WriteFile(file->handle, p, count, &done, nullptr) || done == 0) return false;
        p += done;
        count -= done;
    }
    return true;
}

bool RawFileOffset(File* file, uint64_t* offset) {
    LARGE_INTEGER zero{}, at{};
    if (!file || !SetFilePointerEx(file->handle, zero, &at, FILE_CURRENT) || at.QuadPart < 0) return false;
    *offset = static_cast<uint64_t>(at.QuadPart);
    return true;
}

bool SeekFile(File* file, uint64_t offset) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    return file && offset <= 0x7FFFFFFFFFFFFFFFull && SetFilePointerEx(file->handle, at, nullptr, FILE_BEGIN);
}

bool FileLength(File* file, uint64_t* length) {
    LARGE_INTEGER size;
    if (!file || !GetFileSizeEx(file->handle, &size) || size.QuadPart < 0) return false;
    *length = static_cast<uint64_t>(size.QuadPart);
    return true;
}

bool TruncateFile(File* file, uint64_t length) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(length);
    return file && length <= 0x7FFFFFFFFFFFFFFFull && SetFilePointerEx(file->handle, at, nullptr, FILE_BEGIN) &&
           SetEndOfFile(file->handle);
}

bool GetFileIdentity(File* file, FileIdentity* id) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!file || !GetFileInformationByHandle(file->handle, &info)) return false;
    id->volume = info.dwVolumeSerialNumber;
    id->index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

bool IsFileAt(File* file, const char* path) {
    File* other = OpenRegularFile(path, FileMode::kRead);
    FileIdentity a{}, b{};
    const bool same = other && GetFileIdentity(file, &a) && GetFileIdentity(other, &b) && SameFileIdentity(a, b);
    CloseFile(other);
    return same;
}

ClaimOutcome ClaimFile(const char* path, File** claim) {
    *claim = nullptr;
    File* f = OpenRegularFile(path, FileMode::kAppend);
    if (!f) return ClaimOutcome::kUnavailable;
    // Locks belong to the handle: a second handle of this process conflicts
    // too. Under Wine the server keeps the lock and also sets a classic
    // fcntl lock on the same byte of the unix file, which a native claim's
    // open file description lock conflicts with.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(kClaimOffset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(kClaimOffset >> 32);
    if (LockFileEx(f->handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        *claim = f;
        return ClaimOutcome::kClaimed;
    }
    const DWORD error = GetLastError();
    CloseFile(f);
    return error == ERROR_LOCK_VIOLATION ? ClaimOutcome::kHeld : ClaimOutcome::kUnavailable;
}

bool CloseFile(File* file) {
    if (!file) return true;
    const bool ok = CloseHandle(file->handle) != 0;
    delete file;
    return ok;
}

}  // namespace files
}  // namespace platform
