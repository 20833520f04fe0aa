// HostRegistrar and its registry entries.
#include <cstring>

#include "stage/host/stage_host.h"

namespace stage {

struct Registrar::Entry final : nyx::RegistryEntry {
    Registrar* registrar = nullptr;
    nyx::Guid classId{};
    nyx::Guid iid{};
    std::map<std::string, std::string> items;

    nyx::HostCode NYX_STDCALL QueryInterface(const nyx::Guid* id, void** out) override {
        if (out) *out = nullptr;
        return nyx::kErrNoInterface;
    }
    // The registry owns its entries; references are not counted.
    uint32_t NYX_STDCALL AddRef() override { return 1; }
    uint32_t NYX_STDCALL Release() override { return 1; }
    nyx::HostCode NYX_STDCALL Put(uint32_t type, const void* data, uint32_t size, const char* key) override {
        ++registrar->puts_;
        if (registrar->putCode_ != nyx::kOk) return registrar->putCode_;
        if (!data || !key) return nyx::kErrBadArgument;
        try {
            const char* bytes = static_cast<const char*>(data);
            std::string value;
            if (type == nyx::kRegistryTypeText && size == 0) {
                value.assign(bytes);
            } else {
                value.assign(bytes, size);
                // A text given with its length may include the terminator.
                if (type == nyx::kRegistryTypeText && !value.empty() && value.back() == '\0') value.pop_back();
            }
            items[key] = value;
        } catch (...) {
            return nyx::kErrOutOfMemory;
        }
        return nyx::kOk;
    }
};

Registrar::Registrar(StageHost* h) : host_(h) {}
Registrar::~Registrar() = default;

nyx::HostCode NYX_STDCALL Registrar::QueryInterface(const nyx::Guid* iid, void** out) {
    if (out) *out = nullptr;
    return nyx::kErrNoInterface;
}

void Registrar::OpenDictionary(void* dict) { dicts_[dict]; }

nyx::HostCode NYX_STDCALL Registrar::AddEntry(void* xtraDictionary, const nyx::Guid* classId, const nyx::Guid* iid,
                                              nyx::RegistryEntry** out) {
    if (!out) return nyx::kErrBadArgument;
    *out = nullptr;
    if (addEntryCode_ != nyx::kOk) return addEntryCode_;
    auto it = dicts_.find(xtraDictionary);
    if (it == dicts_.end() && acceptAny_ && classId && iid) {
        OpenDictionary(xtraDictionary);
        it = dicts_.find(xtraDictionary);
    }
    if (it == dicts_.end() || !classId || !iid) {
        host_->diag.Report("AddEntry with an unknown dictionary or a null id");
        return nyx::kErrBadArgument;
    }
    try {
        std::unique_ptr<Entry> e(new Entry);
        e->registrar = this;
        e->classId = *classId;
        e->iid = *iid;
        *out = e.get();
        it->second.push_back(std::move(e));
        last_ = it->second.back().get();
    } catch (...) {
        *out = nullptr;
        return nyx::kErrOutOfMemory;
    }
    return nyx::kOk;
}

bool Registrar::Find(void* dict, const std::string& key, std::string* data, nyx::Guid* classId) const {
    auto it = dicts_.find(dict);
    if (it == dicts_.end()) return false;
    for (const auto& e : it->second) {
        auto item = e->items.find(key);
        if (item != e->items.end()) {
            *data = item->second;
            *classId = e->classId;
            return true;
        }
    }
    return false;
}

bool Registrar::LastItem(const std::string& key, std::string* data) const {
    if (!last_) return false;
    auto item = last_->items.find(key);
    if (item == last_->items.end()) return false;
    *data = item->second;
    return true;
}

}  // namespace stage
