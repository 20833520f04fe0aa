#include "stage/platform/wine_linux.h"

#include <windows.h>

#include <cstdio>
#include <vector>

namespace stage {
namespace {

using ToUnixFn = char*(CDECL*)(LPCWSTR);
using ToDosFn = WCHAR*(CDECL*)(LPCSTR);

// Wine's own exports of kernel32 (cdecl), absent on Windows.
void* Kernel32(const char* name) {
    HMODULE k = GetModuleHandleA("kernel32.dll");
    return k ? reinterpret_cast<void*>(GetProcAddress(k, name)) : nullptr;
}

std::wstring Wide(const std::string& s, UINT codePage) {
    int n = MultiByteToWideChar(codePage, 0, s.c_str(), -1, nullptr, 0);
    if (n <= 0) return L"";
    std::vector<WCHAR> w(static_cast<size_t>(n));
    MultiByteToWideChar(codePage, 0, s.c_str(), -1, w.data(), n);
    return std::wstring(w.data());
}

// "" when the ANSI code page cannot spell every character of w.
std::string Ansi(const WCHAR* w) {
    BOOL lossy = FALSE;
    int n = WideCharToMultiByte(CP_ACP, 0, w, -1, nullptr, 0, nullptr, &lossy);
    if (n <= 0 || lossy) return "";
    std::vector<char> s(static_cast<size_t>(n));
    WideCharToMultiByte(CP_ACP, 0, w, -1, s.data(), n, nullptr, nullptr);
    return std::string(s.data());
}

std::string UnixOf(const std::wstring& full) {
    ToUnixFn toUnix = reinterpret_cast<ToUnixFn>(Kernel32("wine_get_unix_file_name"));
    if (!toUnix || full.empty()) return "";
    char* u = toUnix(full.c_str());  // UTF-8, on the process heap
    if (!u) return "";
    std::string out(u);
    HeapFree(GetProcessHeap(), 0, u);
    return out;
}

bool WriteWholeFile(const std::wstring& path, const std::string& data) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    size_t off = 0;
    bool ok = true;
    while (ok && off < data.size()) {
        DWORD n = 0;
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - off, 1 << 20));
        ok = WriteFile(h, data.data() + off, chunk, &n, nullptr) && n > 0;
        off += n;
    }
    CloseHandle(h);
    return ok;
}

std::string ReadSmallFile(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "";
    char buf[64];
    DWORD n = 0;
    std::string out;
    if (ReadFile(h, buf, sizeof buf, &n, nullptr)) out.assign(buf, n);
    CloseHandle(h);
    return out;
}

}  // namespace

bool UnderWine() { return Kernel32("wine_get_unix_file_name") != nullptr; }

std::string WineDosPath(const std::string& unixPath) {
    ToDosFn toDos = reinterpret_cast<ToDosFn>(Kernel32("wine_get_dos_file_name"));
    if (!toDos || !UnderWine() || unixPath.empty()) return "";
    WCHAR* w = toDos(unixPath.c_str());  // on the process heap
    if (!w) return "";
    std::string name = Ansi(w);
    HeapFree(GetProcessHeap(), 0, w);
    return name;
}

std::string WineLinuxProgram(const std::string& program) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/"}) {
        std::string name = WineDosPath(dir + program);
        if (name.empty()) continue;
        DWORD a = GetFileAttributesA(name.c_str());
        if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY)) return name;
    }
    return "";
}

std::string WineUnixPath(const std::string& windowsPath) {
    std::wstring w = Wide(windowsPath, CP_ACP);
    WCHAR full[MAX_PATH + 1];
    DWORD n = GetFullPathNameW(w.c_str(), MAX_PATH, full, nullptr);
    if (n == 0 || n >= MAX_PATH) return "";
    return UnixOf(full);
}

bool RunWineLinuxProgram(const std::string& windowsName, const std::string& input, DoneCommand done,
                         unsigned timeoutMs, std::string* error) {
    static unsigned serial = 0;
    WCHAR tmp[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH - 40, tmp);
    if (n == 0 || n >= MAX_PATH - 40) {
        *error = "no temporary folder";
        return false;
    }
    WCHAR base[MAX_PATH + 1];
    _snwprintf(base, MAX_PATH, L"%lsnyx-stage-%lu-%u", tmp, static_cast<unsigned long>(GetCurrentProcessId()),
               ++serial);
    base[MAX_PATH] = 0;
    std::wstring inputPath = std::wstring(base) + L".in", donePath = std::wstring(base) + L".done";
    std::string unixInput = UnixOf(inputPath), unixDone = UnixOf(donePath);
    if (unixInput.empty() || unixDone.empty() || unixInput.find('"') != std::string::npos) {
        *error = "no Unix name for the temporary files";
        return false;
    }
    DeleteFileW(donePath.c_str());
    if (!WriteWholeFile(inputPath, input + "\n" + done(unixDone))) {
        DeleteFileW(inputPath.c_str());
        *error = "cannot write the temporary input file";
        return false;
    }
    // Wine hands each argument to the Linux program as it stands.
    std::wstring commandLine = L"\"" + Wide(windowsName, CP_ACP) + L"\" \"" + Wide(unixInput, CP_UTF8) + L"\"";
    std::wstring app = Wide(windowsName, CP_ACP);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::vector<WCHAR> line(commandLine.begin(), commandLine.end());
    line.push_back(0);
    bool ok = CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi) != 0;
    if (ok) {
        if (pi.hProcess) CloseHandle(pi.hProcess);
        if (pi.hThread) CloseHandle(pi.hThread);
        ok = false;
        for (DWORD start = GetTickCount(); GetTickCount() - start < timeoutMs; Sleep(10)) {
            if (ReadSmallFile(donePath).compare(0, 4, "done") == 0) {
                ok = true;
                break;
            }
        }
        if (!ok) *error = "it did not finish within " + std::to_string(timeoutMs / 1000) + " s";
    } else {
        *error = "Wine cannot start " + windowsName;
    }
    DeleteFileW(inputPath.c_str());
    DeleteFileW(donePath.c_str());
    return ok;
}

}  // namespace stage
