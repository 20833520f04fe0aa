// Linux programs started from the Windows build when it runs under Wine.
// Wine runs an ELF file named in CreateProcess natively, but gives it the
// Unix standard streams of the Wine process (not the handles passed) and
// returns no process handle; so the program reads its input from a file
// named on its command line and reports the end by writing a done file.
#pragma once

#include <string>

#include "stage/platform/platform.h"

namespace stage {

// Wine's wine_get_unix_file_name is there.
bool UnderWine();
// The Windows name of /usr/bin/<program> or /usr/local/bin/<program>;
// "" when not under Wine or neither exists.
std::string WineLinuxProgram(const std::string& program);
// The Windows name of an absolute Unix path (Z:\home\me\x.ls, or
// \\?\unix\... where no drive reaches it); "" when not under Wine or when
// the ANSI code page cannot spell it.
std::string WineDosPath(const std::string& unixPath);
// The absolute Unix path of a Windows path; "" when Wine cannot tell.
std::string WineUnixPath(const std::string& windowsPath);
// Runs the program (its Windows name) on `input` plus done's lines and
// waits up to `timeoutMs` for the done file.
bool RunWineLinuxProgram(const std::string& windowsName, const std::string& input, DoneCommand done,
                         unsigned timeoutMs, std::string* error);

}  // namespace stage
