// Temporary names, replacing rename and file times on POSIX.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "export_internal.h"

namespace nyxexport {

std::string TemporaryName(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    return path + ".part-" + std::to_string(static_cast<long>(getpid())) + "-" + std::to_string(++counter);
}

bool RenameOver(const std::string& tmp, const std::string& path, std::string* error) {
    // rename(2) replaces path atomically; a folder under that name fails.
    if (std::rename(tmp.c_str(), path.c_str()) == 0) return true;
    *error = std::strerror(errno);
    return false;
}

bool FileTime(const std::string& path, DateTime* out) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    std::tm tm {};
    const time_t t = st.st_mtime;
    if (!localtime_r(&t, &tm)) return false;
    *out = DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    return true;
}

}  // namespace nyxexport
