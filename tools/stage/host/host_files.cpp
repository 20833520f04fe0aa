#include "stage/host/host_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <new>

#include "nyx/ids.h"
#include "stage/host/stage_host.h"

namespace stage {
namespace {

bool PathExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

nyx::HostCode CodeFromErrno(int e) {
    return (e == ENOENT || e == ENOTDIR) ? nyx::kErrPathNotFound : nyx::kErrFileIo;
}

}  // namespace

FileObject::FileObject(StageHost* host) : host_(host) { host_->liveFiles += 1; }
FileObject::~FileObject() { host_->liveFiles -= 1; }

nyx::HostCode NYX_STDCALL FileObject::QueryInterface(const nyx::Guid* iid, void** out) {
    if (!out) return nyx::kErrBadArgument;
    if (iid && nyx::SameGuid(*iid, nyx::kIidHostFile)) {
        AddRef();
        *out = static_cast<nyx::HostFile*>(this);
        return nyx::kOk;
    }
    *out = nullptr;
    return nyx::kErrNoInterface;
}

uint32_t NYX_STDCALL FileObject::Release() {
    if (refs_ <= 0) {
        host_->diag.Report("Release of a HostFile without a reference");
        return 0;
    }
    int left = --refs_;
    if (left == 0) delete this;
    return static_cast<uint32_t>(left);
}

nyx::HostCode NYX_STDCALL FileObject::SetPath(const char* path) {
    if (nyx::HostCode c = host_->FileFailure(FileOp::SetPath)) return c;
    if (!path) return nyx::kErrBadArgument;
    try {
        path_ = path;
    } catch (...) {
        return nyx::kErrOutOfMemory;
    }
    return nyx::kOk;
}

nyx::HostCode NYX_STDCALL FileObject::GetStream(uint32_t bufferSize, nyx::HostStream** out) {
    if (!out) return nyx::kErrBadArgument;
    *out = nullptr;
    if (nyx::HostCode c = host_->FileFailure(FileOp::GetStream)) return c;
    if (!host_->ChargeHostObject("GetStream")) return nyx::kErrOutOfMemory;
    StreamObject* s = new (std::nothrow) StreamObject(host_, path_);
    if (!s) return nyx::kErrOutOfMemory;
    *out = s;
    return nyx::kOk;
}

nyx::HostCode NYX_STDCALL FileObject::Exists() {
    if (nyx::HostCode c = host_->FileFailure(FileOp::Exists)) return c;
    if (path_.empty()) return nyx::kErrPathNotFound;
    return PathExists(path_) ? nyx::kOk : nyx::kErrPathNotFound;
}

nyx::HostCode NYX_STDCALL FileObject::Create() {
    if (nyx::HostCode c = host_->FileFailure(FileOp::Create)) return c;
    if (path_.empty()) return nyx::kErrPathNotFound;
    if (PathExists(path_)) return nyx::kErrFileIo;
    errno = 0;
    FILE* f = std::fopen(path_.c_str(), "wb");
    if (!f) return CodeFromErrno(errno);
    return std::fclose(f) == 0 ? nyx::kOk : nyx::kErrFileIo;
}

nyx::HostCode NYX_STDCALL FileObject::Delete() {
    if (nyx::HostCode c = host_->FileFailure(FileOp::Delete)) return c;
    if (path_.empty()) return nyx::kErrPathNotFound;
    errno = 0;
    if (std::remove(path_.c_str()) == 0) return nyx::kOk;
    return CodeFromErrno(errno);
}

StreamObject::StreamObject(StageHost* host, std::string path) : host_(host), path_(std::move(path)) {
    host_->liveStreams += 1;
}

StreamObject::~StreamObject() {
    if (file_) std::fclose(file_);
    host_->liveStreams -= 1;
}

nyx::HostCode NYX_STDCALL StreamObject::QueryInterface(const nyx::Guid* iid, void** out) {
    if (out) *out = nullptr;
    return nyx::kErrNoInterface;
}

uint32_t NYX_STDCALL StreamObject::Release() {
    if (refs_ <= 0) {
        host_->diag.Report("Release of a HostStream without a reference");
        return 0;
    }
    int left = --refs_;
    if (left == 0) delete this;
    return static_cast<uint32_t>(left);
}

nyx::HostCode NYX_STDCALL StreamObject::Open(int32_t mode, int32_t flags) {
    if (nyx::HostCode c = host_->FileFailure(FileOp::Open)) return c;
    if (mode != 1) return nyx::kErrBadArgument;
    if (path_.empty()) return nyx::kErrPathNotFound;
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    errno = 0;
    file_ = std::fopen(path_.c_str(), "wb");
    return file_ ? nyx::kOk : CodeFromErrno(errno);
}

nyx::HostCode NYX_STDCALL StreamObject::Write(const void* bytes, uint32_t length, uint32_t* written) {
    if (written) *written = 0;
    if (nyx::HostCode c = host_->FileFailure(FileOp::Write)) return c;
    if (!file_) return nyx::kErrFileIo;
    if (length == 0) return nyx::kOk;
    if (!bytes) return nyx::kErrBadArgument;
    size_t n = std::fwrite(bytes, 1, length, file_);
    if (written) *written = static_cast<uint32_t>(n);
    if (n != length || std::fflush(file_) != 0) return nyx::kErrFileIo;
    return nyx::kOk;
}

}  // namespace stage
