// Temporary names, replacing rename and file times on Windows.
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "export_internal.h"

namespace nyxexport {

std::string TemporaryName(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    return path + ".part-" + std::to_string(static_cast<unsigned long>(GetCurrentProcessId())) + "-" +
           std::to_string(++counter);
}

bool RenameOver(const std::string& tmp, const std::string& path, std::string* error) {
    // rename() of the C runtime refuses an existing target on Windows.
    if (MoveFileExA(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    *error = "rename failed (Windows error " + std::to_string(static_cast<unsigned long>(GetLastError())) + ")";
    return false;
}

bool FileTime(const std::string& path, DateTime* out) {
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &a)) return false;
    FILETIME local;
    SYSTEMTIME st;
    if (!FileTimeToLocalFileTime(&a.ftLastWriteTime, &local) || !FileTimeToSystemTime(&local, &st)) return false;
    *out = DateTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
    return true;
}

}  // namespace nyxexport
