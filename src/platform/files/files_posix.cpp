// Regular files on POSIX (see platform/files.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/files.h"
#include "platform/files/files_raw.h"

namespace platform {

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

bool CloseFile(File* file) {
    if (!file) return true;
    // close() is not retried on EINTR: on Linux the descriptor is gone then.
    const bool ok = ::close(file->fd) == 0;
    delete file;
    return ok;
}

}  // namespace platform
