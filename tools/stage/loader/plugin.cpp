#include "stage/loader/plugin.h"

#include <cstring>

#include "nyx/ids.h"

namespace stage {
namespace {

constexpr uint32_t kMaxInstanceSize = 64u << 20;

bool IsZeroGuid(const nyx::Guid& g) {
    static const nyx::Guid zero = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    return nyx::SameGuid(g, zero);
}

// ---- the host's operation table of every instance -------------------------

HostInstance* InstanceOf(nyx::HostObjectHeader* self) {
    return self ? static_cast<HostInstance*>(self->hostData) : nullptr;
}

nyx::HostCode NYX_STDCALL HeaderQueryInterface(nyx::HostObjectHeader* self, const nyx::Guid* iid, void** out) {
    if (!out) return nyx::kErrBadArgument;
    *out = nullptr;
    HostInstance* hi = InstanceOf(self);
    if (!hi || !iid) return nyx::kErrNoInterface;
    nyx::Unknown* u = hi->Find(*iid);
    if (!u) return nyx::kErrNoInterface;
    u->AddRef();
    *out = u;
    return nyx::kOk;
}

uint32_t NYX_STDCALL HeaderAddRef(nyx::HostObjectHeader* self) {
    if (!self) return 0;
    return static_cast<uint32_t>(++self->refCount);
}

StageHost* g_headerHost = nullptr;  // for misuse reports from the header ops

uint32_t NYX_STDCALL HeaderRelease(nyx::HostObjectHeader* self) {
    if (!self) return 0;
    if (self->refCount <= 0) {
        if (g_headerHost) g_headerHost->diag.Report("Release of an instance without a reference");
        return 0;
    }
    return static_cast<uint32_t>(--self->refCount);
}

const nyx::HostObjectOps kHeaderOps = {HeaderQueryInterface, HeaderAddRef, HeaderRelease};

std::string ClassName(const ClassForm* f) { return GuidText(&f->id); }

void TeardownInstance(StageHost* host, HostInstance* hi) {
    if (!hi || !hi->header) return;
    for (auto it = hi->interfaces.rbegin(); it != hi->interfaces.rend(); ++it) it->second->Release();
    hi->interfaces.clear();
    if (hi->header->refCount != 1)
        host->diag.Report(hi->plugin->path + ": instance of class " + ClassName(hi->form) + " has reference count " +
                          std::to_string(hi->header->refCount) + " after its interfaces were released (expected 1)");
    if (hi->createCalled && hi->form->destroy) hi->form->destroy(hi->header);
    host->memory.Give(hi->header, "the instance teardown");
    hi->header = nullptr;
}

std::unique_ptr<HostInstance> MakeInstance(StageHost* host, Plugin* p, const ClassForm* f, std::string* error) {
    std::unique_ptr<HostInstance> hi(new HostInstance);
    hi->plugin = p;
    hi->form = f;
    void* block = host->memory.Take(f->size);
    if (!block) {
        *error = p->path + ": out of host memory for an instance of class " + ClassName(f);
        return nullptr;
    }
    std::memset(block, 0, f->size);
    nyx::HostObjectHeader* h = static_cast<nyx::HostObjectHeader*>(block);
    h->ops = &kHeaderOps;
    h->refCount = 1;
    h->callback = &host->callbackService;
    h->allocator = &host->memory;
    h->hostData = hi.get();
    h->reserved = 0;
    hi->header = h;
    hi->createCalled = true;
    nyx::HostCode code = f->create ? f->create(h) : nyx::kOk;
    if (code != nyx::kOk) {
        *error = p->path + ": the create routine of class " + ClassName(f) + " failed with " + HexCode(code);
        TeardownInstance(host, hi.get());
        return nullptr;
    }
    return hi;
}

bool AddInterface(StageHost* host, Plugin* p, HostInstance* hi, const nyx::Guid& iid, std::string* error) {
    void* out = nullptr;
    nyx::HostCode code = p->getInterface(hi->header, &hi->form->id, &iid, &out);
    if (code != nyx::kOk || !out) {
        *error = p->path + ": DllGetInterface for " + GuidText(&iid) + " of class " + ClassName(hi->form) +
                 " failed with " + HexCode(code);
        return false;
    }
    hi->interfaces.push_back({iid, static_cast<nyx::Unknown*>(out)});
    return true;
}

bool ReadClassInfo(StageHost* host, Plugin* p, std::string* error) {
    nyx::ClassInfo* table = nullptr;
    nyx::HostCode code = p->getClassInfo(&host->memory, &table);
    if (code != nyx::kOk || !table) {
        if (table) host->memory.Give(table, "the class table");
        *error = p->path + ": DllGetClassInfo failed with " + HexCode(code);
        return false;
    }
    uint32_t bytes = 0;
    if (!host->memory.BlockSize(table, &bytes)) {
        *error = p->path + ": DllGetClassInfo returned a table not allocated with the host allocator";
        return false;
    }
    size_t records = bytes / sizeof(nyx::ClassInfo);
    bool ended = false;
    for (size_t k = 0; k < records; ++k) {
        if (IsZeroGuid(table[k].classId) && IsZeroGuid(table[k].interfaceId)) {
            ended = true;
            break;
        }
        p->classInfo.push_back(table[k]);
    }
    host->memory.Give(table, "the class table");
    if (!ended) {
        *error = p->path + ": the class information table has no end marker";
        return false;
    }
    return true;
}

bool ReadClassForms(Plugin* p, std::string* error) {
    uint32_t size = 0;
    nyx::CreateRoutine create = nullptr;
    nyx::DestroyRoutine destroy = nullptr;
    nyx::HostCode code = p->getClassForm(nullptr, &size, &create, &destroy);
    if (code != nyx::kOk) {
        *error = p->path + ": DllGetClassForm with no class id failed with " + HexCode(code);
        return false;
    }
    for (const nyx::ClassInfo& ci : p->classInfo) {
        ClassForm* form = nullptr;
        for (ClassForm& f : p->classes)
            if (nyx::SameGuid(f.id, ci.classId)) form = &f;
        if (!form) {
            p->classes.emplace_back();
            form = &p->classes.back();
            form->id = ci.classId;
            code = p->getClassForm(&ci.classId, &form->size, &form->create, &form->destroy);
            if (code != nyx::kOk) {
                *error = p->path + ": DllGetClassForm of class " + GuidText(&ci.classId) + " failed with " +
                         HexCode(code);
                return false;
            }
            if (form->size < sizeof(nyx::HostObjectHeader) || form->size > kMaxInstanceSize) {
                *error = p->path + ": class " + GuidText(&ci.classId) + " reports an instance size of " +
                         std::to_string(form->size) + " bytes";
                return false;
            }
        }
        if (!nyx::SameGuid(ci.interfaceId, nyx::kIidClassItself)) form->interfaces.push_back(ci.interfaceId);
    }
    if (p->classes.empty()) {
        *error = p->path + ": DllGetClassInfo lists no class";
        return false;
    }
    return true;
}

bool Register(StageHost* host, Plugin* p, std::string* error) {
    nyx::RegistrationInterface* reg = nullptr;
    for (auto& hi : p->loadInstances)
        if (nyx::Unknown* u = hi->Find(nyx::kIidRegistration)) reg = static_cast<nyx::RegistrationInterface*>(u);
    if (!reg) {
        *error = p->path + ": no class offers the registration interface";
        return false;
    }
    host->registrar.OpenDictionary(&p->dictionary);
    nyx::HostCode code = reg->Register(&host->registrar, &p->dictionary);
    if (code != nyx::kOk) {
        *error = p->path + ": Register failed with " + HexCode(code);
        return false;
    }
    nyx::Guid cls{};
    if (!host->registrar.Find(&p->dictionary, "msgTable", &p->methodTableText, &cls)) {
        *error = p->path + ": Register stored no \"msgTable\"";
        return false;
    }
    std::string why;
    if (!ParseMethodTable(p->methodTableText, &p->table, &why)) {
        *error = p->path + ": " + why;
        return false;
    }
    for (const ClassForm& f : p->classes)
        for (const nyx::Guid& iid : f.interfaces)
            if (nyx::SameGuid(iid, nyx::kIidScripting) && (!p->scriptingClass || nyx::SameGuid(f.id, cls)))
                p->scriptingClass = &f;
    if (!p->scriptingClass) {
        *error = p->path + ": no class offers the scripting interface";
        return false;
    }
    return true;
}

template <typename Fn>
bool Resolve(Plugin* p, const char* name, Fn* fn, std::string* error) {
    void* sym = FindExport(p->module, name);
    if (!sym) {
        *error = p->path + ": not an Xtra: missing export " + name;
        return false;
    }
    *fn = reinterpret_cast<Fn>(sym);
    return true;
}

}  // namespace

nyx::Unknown* HostInstance::Find(const nyx::Guid& iid) const {
    for (const auto& i : interfaces)
        if (nyx::SameGuid(i.first, iid)) return i.second;
    return nullptr;
}

LingoInstance::~LingoInstance() { TeardownLingoInstance(this); }

std::unique_ptr<Plugin> LoadPlugin(StageHost* host, const std::string& path, std::string* error) {
    g_headerHost = host;
    if (!IsRegularFile(path)) {
        *error = path + ": no such plug-in file";
        return nullptr;
    }
    std::unique_ptr<Plugin> p(new Plugin);
    p->path = path;
    p->canonicalPath = CanonicalPath(path);
    std::string why;
    if (!OpenModule(path, &p->module, &why)) {
        *error = path + ": not a plug-in (" + why + ")";
        return nullptr;
    }
    bool ok = Resolve(p.get(), "DllGetClassForm", &p->getClassForm, error) &&
              Resolve(p.get(), "DllGetClassInfo", &p->getClassInfo, error) &&
              Resolve(p.get(), "DllGetInterface", &p->getInterface, error) &&
              Resolve(p.get(), "DllGetClassObject", &p->getClassObject, error) &&
              Resolve(p.get(), "DllCanUnloadNow", &p->canUnloadNow, error);
    if (!ok) {
        CloseModule(&p->module);
        return nullptr;
    }
    ok = ReadClassInfo(host, p.get(), error) && ReadClassForms(p.get(), error);
    for (size_t k = 0; ok && k < p->classes.size(); ++k) {
        const ClassForm* f = &p->classes[k];
        std::unique_ptr<HostInstance> hi = MakeInstance(host, p.get(), f, error);
        if (!hi) {
            ok = false;
            break;
        }
        p->loadInstances.push_back(std::move(hi));
        for (const nyx::Guid& iid : f->interfaces)
            if (ok) ok = AddInterface(host, p.get(), p->loadInstances.back().get(), iid, error);
    }
    if (ok) ok = Register(host, p.get(), error);
    if (!ok) {
        UnloadPlugin(host, p.get());
        return nullptr;
    }
    return p;
}

void UnloadPlugin(StageHost* host, Plugin* p) {
    for (auto& w : p->lingoInstances)
        if (std::shared_ptr<LingoInstance> li = w.lock()) TeardownLingoInstance(li.get());
    p->lingoInstances.clear();
    for (auto it = p->loadInstances.rbegin(); it != p->loadInstances.rend(); ++it) TeardownInstance(host, it->get());
    p->loadInstances.clear();
    if (p->canUnloadNow) {
        nyx::HostCode code = p->canUnloadNow();
        if (code != nyx::kOk) host->diag.Report(p->path + ": DllCanUnloadNow returned " + HexCode(code));
    }
    CloseModule(&p->module);
}

std::shared_ptr<LingoInstance> NewLingoInstance(StageHost* host, Plugin* p, std::string* error) {
    std::shared_ptr<LingoInstance> li = std::make_shared<LingoInstance>();
    li->host = host;
    li->plugin = p;
    li->instance = MakeInstance(host, p, p->scriptingClass, error);
    if (!li->instance) return nullptr;
    if (!AddInterface(host, p, li->instance.get(), nyx::kIidScripting, error)) {
        TeardownInstance(host, li->instance.get());
        li->instance.reset();
        return nullptr;
    }
    li->scripting = static_cast<nyx::ScriptingInterface*>(li->instance->interfaces.back().second);
    // Forget instances already gone, so a loop of new() does not grow this.
    std::vector<std::weak_ptr<LingoInstance>>& all = p->lingoInstances;
    for (size_t k = all.size(); k-- > 0;)
        if (all[k].expired()) all.erase(all.begin() + static_cast<long>(k));
    p->lingoInstances.push_back(li);
    return li;
}

void TeardownLingoInstance(LingoInstance* li) {
    if (!li || !li->instance) return;
    TeardownInstance(li->host, li->instance.get());
    li->instance.reset();
    li->scripting = nullptr;
}

}  // namespace stage
