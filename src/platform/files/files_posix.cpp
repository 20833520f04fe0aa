// Regular files on POSIX (see platform/files.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/files.h"
#include "platform/files/files_raw.h"

namespace platform {
namespace files {

struct File {
    int fd;
};

File* OpenRegularFile(const char* path, FileMode mode) {
    if (!path || !*path) return nullptr;
    // Look before opening: opening a FIFO blocks, opening a device can have
    // effects of its own (a serial port raises its modem lines).
    struct stat st {};
    if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return nullptr;
    int flags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
    flags |= mode == FileMode::kRead ? O_RDONLY : (O_WRONLY | O_CREAT);
    int fd = -1;
    do {
        fd = ::open(path, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    // The name may have changed between the look and the open.
    const int status = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    if ((mode == FileMode::kTruncate && ::ftruncate(fd, 0) != 0) ||
        (mode == FileMode::kAppend && ::lseek(fd, 0, SEEK_END) < 0)) {
        ::close(fd);
        return nullptr;
    }
    File* f = new (std::nothrow) File{fd};
    if (!f) ::close(fd);
    return f;
}

int32_t RawReadFileBytes(File* file, void* buffer, uint32_t count) {
    if (!file) return -1;
    if (count > 0x7FFFFFFFu) count = 0x7FFFFFFFu;
    for (;;) {
        const ssize_t n = ::read(file->fd, buffer, count);
        if (n >= 0) return static_cast<int32_t>(n);
        if (errno != EINTR) return -1;
    }
}

bool RawWriteFileBytes(File* file, const void* bytes, uint32_t count) {
    if (!file) return false;
    const char* p = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t n = ::write(file->fd, p, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        count -= static_cast<uint32_t>(n);
    }
    return true;
}

bool RawFileOffset(File* file, uint64_t* offset) {
    if (!file) return false;
    const off_t at = ::lseek(file->fd, 0, SEEK_CUR);
    if (at < 0) return false;
    *offset = static_cast<uint64_t>(at);
    return true;
}

bool SeekFile(File* file, uint64_t offset) {
    return file && offset <= 0x7FFFFFFFFFFFFFFFull && ::lseek(file->fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool FileLength(File* file, uint64_t* length) {
    struct stat st {};
    if (!file || ::fstat(file->fd, &st) != 0 || st.st_size < 0) return false;
    *length = static_cast<uint64_t>(st.st_size);
    return true;
}

bool TruncateFile(File* file, uint64_t length) {
    if (!file || length > 0x7FFFFFFFFFFFFFFFull) return false;
    for (;;) {
        if (::ftruncate(file->fd, static_cast<off_t>(length)) == 0) return true;
        if (errno != EINTR) return false;
    }
}

bool GetFileIdentity(File* file, FileIdentity* id) {
    struct stat st {};
    if (!file || ::fstat(file->fd, &st) != 0) return false;
    id->volume = static_cast<uint64_t>(st.st_dev);
    id->index = static_cast<uint64_t>(st.st_ino);
    return true;
}

bool IsFileAt(File* file, const char* path) {
    struct stat st {};
    FileIdentity open{};
    if (!path || !GetFileIdentity(file, &open) || ::stat(path, &st) != 0) return false;
    return SameFileIdentity(open, FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
}

ClaimOutcome ClaimFile(const char* path, File** claim) {
    *claim = nullptr;
    File* f = OpenRegularFile(path, FileMode::kAppend);
    if (!f) return ClaimOutcome::kUnavailable;
    // An open file description lock: owned by this open of the file, not by
    // the process, so closing another descriptor of the same file (the
    // appends open and close their own) keeps it, and a second claim from
    // this same process conflicts with it.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(kClaimOffset);
    lock.l_len = 1;
    lock.l_pid = 0;
    int rc = -1;
    do {
        rc = ::fcntl(f->fd, F_OFD_SETLK, &lock);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        *claim = f;
        return ClaimOutcome::kClaimed;
    }
    const int error = errno;
    CloseFile(f);
    return error == EAGAIN || error == EACCES ? ClaimOutcome::kHeld : ClaimOutcome::kUnavailable;
}

bool CloseFile(File* file) {
    if (!file) return true;
    // close() is not retried on EINTR: on Linux the descriptor is gone then.
    const bool ok = ::close(file->fd) == 0;
    delete file;
    return ok;
}

}  // namespace files
}  // namespace platform
