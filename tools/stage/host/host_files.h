// HostFile and HostStream over real files.
//
// SetPath names the file. Exists gives 0 when something exists at the path,
// else kErrPathNotFound. Create makes an empty file; it fails with
// kErrPathNotFound when the folder does not exist and kErrFileIo when the
// file already exists or cannot be made. Delete removes it (kErrPathNotFound
// when there is none). GetStream gives a stream on the path as it is then;
// Open(1, 0) opens it for writing (binary, truncating), Write appends.
// Both objects start with one reference and delete themselves on the last
// Release; the host counts them for the exit check. An operation made to
// fail with StageHost::FailFileOp returns its code before doing anything.
#pragma once

#include <cstdio>
#include <string>

#include "nyx/host.h"

namespace stage {

struct StageHost;

// The operations StageHost::FailFileOp can make fail (a test hook).
enum class FileOp { SetPath, GetStream, Exists, Create, Delete, Open, Write };
constexpr int kFileOpCount = 7;

class FileObject final : public nyx::HostFile {
public:
    explicit FileObject(StageHost* host);
    nyx::HostCode NYX_STDCALL QueryInterface(const nyx::Guid* iid, void** out) override;
    uint32_t NYX_STDCALL AddRef() override { return static_cast<uint32_t>(++refs_); }
    uint32_t NYX_STDCALL Release() override;
    nyx::HostCode NYX_STDCALL SetPath(const char* path) override;
    nyx::HostCode NYX_STDCALL GetStream(uint32_t bufferSize, nyx::HostStream** out) override;
    nyx::HostCode NYX_STDCALL Exists() override;
    nyx::HostCode NYX_STDCALL Create() override;
    nyx::HostCode NYX_STDCALL Delete() override;

private:
    ~FileObject();
    StageHost* host_;
    int refs_ = 1;
    std::string path_;
};

class StreamObject final : public nyx::HostStream {
public:
    StreamObject(StageHost* host, std::string path);
    nyx::HostCode NYX_STDCALL QueryInterface(const nyx::Guid* iid, void** out) override;
    uint32_t NYX_STDCALL AddRef() override { return static_cast<uint32_t>(++refs_); }
    uint32_t NYX_STDCALL Release() override;
    nyx::HostCode NYX_STDCALL Open(int32_t mode, int32_t flags) override;
    nyx::HostCode NYX_STDCALL Write(const void* bytes, uint32_t length, uint32_t* written) override;

private:
    ~StreamObject();
    StageHost* host_;
    int refs_ = 1;
    std::string path_;
    FILE* file_ = nullptr;
};

}  // namespace stage
