// HostValues and HostLists over the value table.
//
// Conversions (the plug-in ignores their codes, but every output is set):
// ToInteger of a float rounds half away from zero (as Director's integer()),
// clamped to 32 bits; of a string parses a whole decimal integer (spaces
// around allowed); anything else gives 0 and kErrBadArgument. ToFloat of a
// string parses a whole number. ToString gives the text string() gives,
// floats with the floatPrecision, cut to size - 1 bytes and terminated.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "nyx/ids.h"
#include "stage/host/format.h"
#include "stage/host/plugin_memory.h"
#include "stage/host/stage_host.h"

namespace stage {
namespace {

const nyx::Value kVoid = {0, {0, 0, 0}};

std::string Trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

bool ParseInteger(const std::string& text, int32_t* out) {
    std::string t = Trimmed(text);
    if (t.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long n = std::strtoll(t.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || n < INT32_MIN || n > INT32_MAX) return false;
    *out = static_cast<int32_t>(n);
    return true;
}

bool ParseFloat(const std::string& text, double* out) {
    std::string t = Trimmed(text);
    if (t.empty()) return false;
    char* end = nullptr;
    double d = std::strtod(t.c_str(), &end);
    if (*end != '\0') return false;
    *out = d;
    return true;
}

// GetAt's answer for a position it has no item at: VOID in out.
NYX_STAGE_COLD nyx::HostCode NoItem(StageHost* host, nyx::Value* out) {
    if (out) host->Store(LValue(), out, "GetAt");
    return nyx::kErrBadArgument;
}

}  // namespace

uint32_t ServiceRefs::Drop() {
    if (refs_ <= 0) {
        host_->diag.Report(std::string("Release of ") + name_ + " without a reference");
        return 0;
    }
    return static_cast<uint32_t>(--refs_);
}

nyx::HostCode StageHost::StoreSlow(LValue&& v, nyx::Value* out, const char* who) {
    if (!out) {
        diag.Report(std::string(who) + " with a null output");
        return nyx::kErrBadArgument;
    }
    if (out == currentResult && out->kind != 0) {
        if (!values.Release(out)) diag.Report(std::string(who) + ": the result slot held a dead value");
    }
    try {
        values.Put(std::move(v), out);
    } catch (...) {
        *out = kVoid;
        return nyx::kErrOutOfMemory;
    }
    return nyx::kOk;
}

void StageHost::ReportRead(const nyx::Value* h, const char* who) {
    diag.Report(std::string(who) + (h ? " of a released or unknown value" : " of a null value"));
}

void StageHost::ReportMisuse(const char* what) { diag.Report(what); }

// ---- HostValues -----------------------------------------------------------

nyx::HostCode NYX_STDCALL ValuesService::QueryInterface(const nyx::Guid* iid, void** out) {
    if (!out) return nyx::kErrBadArgument;
    CheckPluginRead(iid, sizeof *iid);
    CheckPluginWrite(out, sizeof *out);
    if (iid && nyx::SameGuid(*iid, nyx::kIidHostValues)) {
        Add();
        *out = static_cast<nyx::HostValues*>(this);
        return nyx::kOk;
    }
    *out = nullptr;
    return nyx::kErrNoInterface;
}

nyx::HostCode NYX_STDCALL ValuesService::ToInteger(const nyx::Value* v, int32_t* out) {
    if (!out) return nyx::kErrBadArgument;
    CheckPluginRead(v, sizeof *v);
    CheckPluginWrite(out, sizeof *out);
    *out = 0;
    const LValue* x = host_->Read(v, "ToInteger");
    if (!x) return nyx::kErrBadArgument;
    switch (x->kind) {
        case Kind::Integer: *out = x->i; return nyx::kOk;
        case Kind::Float: {
            if (std::isnan(x->d)) return nyx::kErrBadArgument;
            double r = std::round(x->d);
            if (r > 2147483647.0) { *out = INT32_MAX; return nyx::kErrBadArgument; }
            if (r < -2147483648.0) { *out = INT32_MIN; return nyx::kErrBadArgument; }
            *out = static_cast<int32_t>(r);
            return nyx::kOk;
        }
        case Kind::String: return ParseInteger(x->s(), out) ? nyx::kOk : nyx::kErrBadArgument;
        default: return nyx::kErrBadArgument;
    }
}

nyx::HostCode NYX_STDCALL ValuesService::ToFloat(const nyx::Value* v, double* out) {
    CheckPluginRead(v, sizeof *v);
    CheckPluginWrite(out, sizeof *out);
    Kind kind;
    uint64_t word;
    if (NYX_STAGE_LIKELY(out != nullptr && host_->values.PeekNumber(v, &kind, &word))) {
        if (NYX_STAGE_LIKELY(kind == Kind::Float)) {
            *out = DoubleOfWord(&word);
        } else {
            *out = static_cast<int32_t>(static_cast<uint32_t>(word));
        }
        return nyx::kOk;
    }
    return ToFloatFull(v, out);
}

nyx::HostCode ValuesService::ToFloatFull(const nyx::Value* v, double* out) {
    if (!out) return nyx::kErrBadArgument;
    *out = 0.0;
    const LValue* x = host_->Read(v, "ToFloat");
    if (!x) return nyx::kErrBadArgument;
    switch (x->kind) {
        case Kind::Integer: *out = x->i; return nyx::kOk;
        case Kind::Float: *out = x->d; return nyx::kOk;
        case Kind::String: return ParseFloat(x->s(), out) ? nyx::kOk : nyx::kErrBadArgument;
        default: return nyx::kErrBadArgument;
    }
}

nyx::HostCode NYX_STDCALL ValuesService::ToString(const nyx::Value* v, char* buffer, uint32_t size) {
    if (!buffer || size == 0) {
        host_->diag.Report("ToString with no buffer");
        return nyx::kErrBadArgument;
    }
    CheckPluginRead(v, sizeof *v);
    CheckPluginWrite(buffer, 1);
    buffer[0] = '\0';
    const LValue* x = host_->Read(v, "ToString");
    if (!x) return nyx::kErrBadArgument;
    std::string text;
    try {
        text = StringOf(*x, host_->floatPrecision, size - 1);
    } catch (...) {
        return nyx::kErrOutOfMemory;
    }
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    CheckPluginWrite(buffer, n + 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return nyx::kOk;
}

nyx::HostCode ValuesService::StoreFull(uint64_t word, Kind kind, nyx::Value* out, const char* who) {
    LValue v;
    v.kind = kind;
    v.raw_ = word;
    return host_->Store(std::move(v), out, who);
}

nyx::HostCode NYX_STDCALL ValuesService::FromInteger(int32_t n, nyx::Value* out) {
    CheckPluginWrite(out, sizeof *out);
    if (NYX_STAGE_LIKELY(out && out != host_->currentResult && host_->values.PutNumber(Kind::Integer, LValue::IntWord(n), out)))
        return nyx::kOk;
    return StoreFull(LValue::IntWord(n), Kind::Integer, out, "FromInteger");
}

nyx::HostCode NYX_STDCALL ValuesService::FromFloat(double d, nyx::Value* out) {
    CheckPluginWrite(out, sizeof *out);
    if (NYX_STAGE_LIKELY(out && out != host_->currentResult && host_->values.PutNumber(Kind::Float, LValue::FloatWord(d), out)))
        return nyx::kOk;
    return StoreFull(LValue::FloatWord(d), Kind::Float, out, "FromFloat");
}

nyx::HostCode NYX_STDCALL ValuesService::FromString(const char* text, nyx::Value* out) {
    if (!text) {
        host_->diag.Report("FromString of a null text");
        return nyx::kErrBadArgument;
    }
    // The text itself is read by strlen, which ASan's interceptor checks.
    CheckPluginWrite(out, sizeof *out);
    try {
        return host_->Store(LValue::Str(text), out, "FromString");
    } catch (...) {
        return nyx::kErrOutOfMemory;
    }
}

nyx::HostCode NYX_STDCALL ValuesService::ReleaseValue(nyx::Value* v) {
    CheckPluginWrite(v, sizeof *v);  // read, then written VOID
    if (NYX_STAGE_LIKELY(host_->values.ReleaseNumber(v))) return nyx::kOk;
    return ReleaseFull(v);
}

nyx::HostCode ValuesService::ReleaseFull(nyx::Value* v) {
    if (host_->values.Release(v)) return nyx::kOk;
    ++host_->badReleases_;
    host_->ReportMisuse(v ? "ReleaseValue of a released or unknown value" : "ReleaseValue of a null value");
    return nyx::kErrBadArgument;
}

// ---- HostLists ------------------------------------------------------------

nyx::HostCode NYX_STDCALL ListsService::QueryInterface(const nyx::Guid* iid, void** out) {
    if (!out) return nyx::kErrBadArgument;
    CheckPluginRead(iid, sizeof *iid);
    CheckPluginWrite(out, sizeof *out);
    if (iid && nyx::SameGuid(*iid, nyx::kIidHostLists)) {
        Add();
        *out = static_cast<nyx::HostLists*>(this);
        return nyx::kOk;
    }
    *out = nullptr;
    return nyx::kErrNoInterface;
}

nyx::HostCode NYX_STDCALL ListsService::NewList(nyx::Value* out) {
    CheckPluginWrite(out, sizeof *out);
    try {
        return host_->Store(LValue::NewList(), out, "NewList");
    } catch (...) {
        return nyx::kErrOutOfMemory;
    }
}

nyx::HostCode NYX_STDCALL ListsService::Append(nyx::Value* list, const nyx::Value* item) {
    CheckPluginRead(list, sizeof *list);
    CheckPluginRead(item, sizeof *item);
    const LValue* l = host_->values.Peek(list);
    Kind kind;
    uint64_t word;
    if (NYX_STAGE_LIKELY(l && l->kind == Kind::List && host_->values.PeekNumber(item, &kind, &word) &&
                         l->list->items.PushNumberIfRoom(kind, word)))
        return nyx::kOk;
    return AppendFull(list, item);
}

nyx::HostCode ListsService::AppendFull(nyx::Value* list, const nyx::Value* item) {
    const LValue* l = host_->Read(list, "Append");
    const LValue* x = host_->Read(item, "Append");
    if (!l || !x) return nyx::kErrBadArgument;
    if (l->kind != Kind::List || !l->list) return nyx::kErrBadArgument;
    try {
        l->list->items.push_back(*x);
    } catch (...) {
        return nyx::kErrOutOfMemory;
    }
    return nyx::kOk;
}

int32_t NYX_STDCALL ListsService::Count(const nyx::Value* list) {
    CheckPluginRead(list, sizeof *list);
    const LValue* l = host_->Read(list, "Count");
    if (!l || l->kind != Kind::List || !l->list) return 0;
    size_t n = l->list->items.size();
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

nyx::HostCode NYX_STDCALL ListsService::GetAt(const nyx::Value* list, int32_t position, nyx::Value* out) {
    CheckPluginRead(list, sizeof *list);
    CheckPluginWrite(out, sizeof *out);
    const LValue* l = host_->values.Peek(list);
    if (NYX_STAGE_LIKELY(l && l->kind == Kind::List && out && out != host_->currentResult)) {
        const LItems& items = l->list->items;
        const size_t k = static_cast<size_t>(static_cast<uint32_t>(position) - 1u);
        if (NYX_STAGE_LIKELY(k < items.size())) {
            const LValue& item = items[k];
            if (NYX_STAGE_LIKELY(item.kind == Kind::Float || item.kind == Kind::Integer) &&
                host_->values.PutNumber(item.kind, item.raw_, out))
                return nyx::kOk;
        }
    }
    return GetAtFull(list, position, out);
}

nyx::HostCode ListsService::GetAtFull(const nyx::Value* list, int32_t position, nyx::Value* out) {
    const LValue* l = host_->Read(list, "GetAt");
    if (NYX_STAGE_UNLIKELY(!l || l->kind != Kind::List || !l->list || position < 1 ||
                           static_cast<size_t>(position) > l->list->items.size()))
        return NoItem(host_, out);
    // StoreCopy takes its copy of the item before it may release the result
    // slot (which could hold the last reference to this very list).
    return host_->StoreCopy(l->list->items[static_cast<size_t>(position) - 1], out, "GetAt");
}

}  // namespace stage
