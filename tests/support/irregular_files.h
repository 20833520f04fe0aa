// Names that exist but are no regular files, for tests of the capture file
// and bio-data playback: each must be refused at once. Reading one would
// block (a FIFO without a writer blocks in open), never end (/dev/zero) or
// fail in odd ways (a folder opens as a stream on Linux).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace testfiles {

struct Irregular {
    std::string what;
    std::string path;
};

// Makes what the system needs inside `dir` (a folder, a FIFO) and lists the
// names. Give "." (the current folder) where a name must fit the first
// edition's 31 characters. Devices are the platform's own: /dev/zero and /dev/null on POSIX,
// NUL and CON on Windows.
inline std::vector<Irregular> IrregularFiles(const std::filesystem::path& dir) {
    std::vector<Irregular> out;
    const std::filesystem::path folder = dir / "a-folder";
    std::filesystem::create_directories(folder);
    out.push_back({"folder", folder.string()});
#ifdef _WIN32
    out.push_back({"NUL device", "NUL"});
    out.push_back({"console device", "CON"});
#else
    out.push_back({"/dev/zero", "/dev/zero"});
    out.push_back({"/dev/null", "/dev/null"});
    const std::filesystem::path fifo = dir / "a-fifo";
    std::error_code ignored;
    std::filesystem::remove(fifo, ignored);
    if (::mkfifo(fifo.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo " << fifo;
    out.push_back({"FIFO", fifo.string()});
    const std::filesystem::path link = dir / "link-to-fifo";
    std::filesystem::remove(link, ignored);
    std::filesystem::create_symlink(fifo, link);
    out.push_back({"symlink to a FIFO", link.string()});
#endif
    return out;
}

}  // namespace testfiles
