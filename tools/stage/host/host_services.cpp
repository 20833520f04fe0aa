// HostMessages and HostCallback; the exit checks of the whole host.
#include <cstring>
#include <new>

#include "nyx/ids.h"
#include "stage/host/host_files.h"
#include "stage/host/stage_host.h"

namespace stage {
namespace {

// Expands "%ld" with the given numbers in order and "%%" to "%"; every other
// byte, any other '%' included, is copied as it is.
std::string Expand(const char* format, const int32_t* numbers, int count) {
    std::string out;
    int used = 0;
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else if (p[0] == '%' && p[1] == 'l' && p[2] == 'd' && used < count) {
            out += std::to_string(numbers[used++]);
            p += 2;
        } else {
            out += *p;
        }
    }
    return out;
}

void Emit(StageHost* host, const std::string& text) {
    if (host->messageLog) {
        *host->messageLog += text;
        return;
    }
    std::fwrite(text.data(), 1, text.size(), host->messageOut);
    std::fflush(host->messageOut);
}

}  // namespace

nyx::HostCode NYX_STDCALL MessagesService::QueryInterface(const nyx::Guid* iid, void** out) {
    if (!out) return nyx::kErrBadArgument;
    if (iid && nyx::SameGuid(*iid, nyx::kIidHostMessages)) {
        Add();
        *out = static_cast<nyx::HostMessages*>(this);
        return nyx::kOk;
    }
    *out = nullptr;
    return nyx::kErrNoInterface;
}

nyx::HostCode NYX_STDCALL MessagesService::Print(const char* text) {
    if (!text) return nyx::kErrBadArgument;
    try {
        Emit(host_, text);
    } catch (...) {
        return nyx::kErrOutOfMemory;
    }
    return nyx::kOk;
}

nyx::HostCode NYX_STDCALL MessagesService::Print1(const char* format, int32_t a) {
    if (!format) return nyx::kErrBadArgument;
    try {
        Emit(host_, Expand(format, &a, 1));
    } catch (...) {
        return nyx::kErrOutOfMemory;
    }
    return nyx::kOk;
}

nyx::HostCode NYX_STDCALL MessagesService::Print2(const char* format, int32_t a, int32_t b) {
    if (!format) return nyx::kErrBadArgument;
    const int32_t n[2] = {a, b};
    try {
        Emit(host_, Expand(format, n, 2));
    } catch (...) {
        return nyx::kErrOutOfMemory;
    }
    return nyx::kOk;
}

nyx::HostCode NYX_STDCALL CallbackService::QueryInterface(const nyx::Guid* iid, void** out) {
    if (!out) return nyx::kErrBadArgument;
    *out = nullptr;
    if (!iid) return nyx::kErrNoInterface;
    nyx::HostCode refusal;
    if (host_->Refused(iid, &refusal)) return refusal;
    if (nyx::SameGuid(*iid, nyx::kIidHostValues)) return host_->valuesService.QueryInterface(iid, out);
    if (nyx::SameGuid(*iid, nyx::kIidHostMessages)) return host_->messagesService.QueryInterface(iid, out);
    if (nyx::SameGuid(*iid, nyx::kIidHostLists)) return host_->listsService.QueryInterface(iid, out);
    return nyx::kErrNoInterface;
}

nyx::HostCode NYX_STDCALL CallbackService::CreateObject(const nyx::Guid* classId, const nyx::Guid* iid, void** out) {
    if (!out) return nyx::kErrBadArgument;
    *out = nullptr;
    nyx::HostCode refusal;
    if (iid && host_->Refused(iid, &refusal)) return refusal;
    if (!classId || !nyx::SameGuid(*classId, nyx::kClsidHostFile)) return nyx::kErrNoClass;
    if (!iid || !nyx::SameGuid(*iid, nyx::kIidHostFile)) return nyx::kErrNoInterface;
    if (!host_->ChargeHostObject("CreateObject")) return nyx::kErrOutOfMemory;
    FileObject* f = new (std::nothrow) FileObject(host_);
    if (!f) return nyx::kErrOutOfMemory;
    *out = static_cast<nyx::HostFile*>(f);
    return nyx::kOk;
}

bool StageHost::ChargeHostObject(const char* who) {
    if (!chargeHostObjects) return true;
    // Host objects count as allocations, so --fail-alloc reaches their paths.
    void* charge = memory.Take(0);
    if (!charge) return false;
    memory.Give(charge, who);
    return true;
}

bool StageHost::Refused(const nyx::Guid* iid, nyx::HostCode* code) const {
    for (const auto& r : refusals_)
        if (nyx::SameGuid(r.first, *iid)) {
            *code = r.second;
            return true;
        }
    return false;
}

int StageHost::ServiceRefsHeld() const {
    const ServiceRefs* services[] = {&valuesService, &listsService, &messagesService, &callbackService};
    int n = liveFiles + liveStreams;
    for (const ServiceRefs* s : services) n += s->Refs();
    return n;
}

bool StageHost::CheckAtExit() {
    int before = diag.Count();
    const ServiceRefs* services[] = {&valuesService, &listsService, &messagesService, &callbackService};
    for (const ServiceRefs* s : services)
        if (s->Refs() != 0)
            diag.Report(std::string("leak: ") + s->Name() + " has " + std::to_string(s->Refs()) +
                        " reference(s) not released");
    if (liveFiles) diag.Report("leak: " + std::to_string(liveFiles) + " HostFile object(s) not released");
    if (liveStreams) diag.Report("leak: " + std::to_string(liveStreams) + " HostStream object(s) not released");
    if (values.Live())
        diag.Report("leak: " + std::to_string(values.Live()) + " host value(s) not released (" +
                    values.LiveSummary() + ")");
    if (memory.LiveBlocks())
        diag.Report("leak: " + std::to_string(memory.LiveBlocks()) + " host memory block(s) not freed (" +
                    std::to_string(memory.LiveBytes()) + " bytes)");
    return diag.Count() == before;
}

}  // namespace stage
