// Plug-ins loaded through their five exports, and the instances the stage
// makes of their classes.
//
// LoadPlugin: open the file, resolve the five exports, read the class
// information table (DllGetClassInfo with the host allocator; the table is
// copied and freed), take the class forms (DllGetClassForm with no id, then
// per class), make one instance of every class with its listed interfaces
// (DllGetInterface), call Register on the class that offers the
// registration interface, and parse the "msgTable" text it stored. The
// scripting class is the one named in the registry entry (or the first with
// the scripting interface); NewLingoInstance makes an instance of it.
//
// Instances: zero-filled host memory starting with a HostObjectHeader whose
// reference count starts at 1 (the host's own reference). Teardown releases
// the interfaces the host got, expects the count back at 1, runs the
// destroy routine (also after a failed create) and frees the memory.
// UnloadPlugin tears the load-time instances down, asks DllCanUnloadNow and
// closes the module; problems go to the diagnostics.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "nyx/host.h"
#include "stage/host/stage_host.h"
#include "stage/loader/method_table.h"
#include "stage/platform/platform.h"

namespace stage {

struct ClassForm {
    nyx::Guid id{};
    uint32_t size = 0;
    nyx::CreateRoutine create = nullptr;
    nyx::DestroyRoutine destroy = nullptr;
    std::vector<nyx::Guid> interfaces;  // as listed, the class's own id excluded
};

struct HostInstance {
    struct Plugin* plugin = nullptr;
    const ClassForm* form = nullptr;
    nyx::HostObjectHeader* header = nullptr;
    std::vector<std::pair<nyx::Guid, nyx::Unknown*>> interfaces;
    bool createCalled = false;
    nyx::Unknown* Find(const nyx::Guid& iid) const;
};

struct Plugin {
    std::string path;
    std::string canonicalPath;
    Module module;
    nyx::DllGetClassFormFn getClassForm = nullptr;
    nyx::DllGetClassInfoFn getClassInfo = nullptr;
    nyx::DllGetInterfaceFn getInterface = nullptr;
    nyx::DllGetClassObjectFn getClassObject = nullptr;
    nyx::DllCanUnloadNowFn canUnloadNow = nullptr;
    std::vector<nyx::ClassInfo> classInfo;  // without the end marker
    std::vector<ClassForm> classes;
    std::vector<std::unique_ptr<HostInstance>> loadInstances;
    int dictionary = 0;  // its address is the Xtra's registry dictionary
    std::string methodTableText;
    MethodTable table;
    const ClassForm* scriptingClass = nullptr;
    std::vector<std::weak_ptr<struct LingoInstance>> lingoInstances;
};

// A Lingo object made by new(xtra "NAME"). Destroyed when the last Lingo
// value referring to it goes (or at exit by TeardownLingoInstance).
struct LingoInstance {
    StageHost* host = nullptr;
    Plugin* plugin = nullptr;
    std::unique_ptr<HostInstance> instance;
    nyx::ScriptingInterface* scripting = nullptr;
    ~LingoInstance();
};

// Null with a one-line message in *error on failure (nothing is left loaded).
std::unique_ptr<Plugin> LoadPlugin(StageHost* host, const std::string& path, std::string* error);
// Calls the destroy routines, releases, checks DllCanUnloadNow, closes.
void UnloadPlugin(StageHost* host, Plugin* plugin);

// Makes an instance of the scripting class with its scripting interface.
std::shared_ptr<LingoInstance> NewLingoInstance(StageHost* host, Plugin* plugin, std::string* error);
void TeardownLingoInstance(LingoInstance* li);

}  // namespace stage
