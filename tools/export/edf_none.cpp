// Builds without EDFlib (the Windows target: Debian has it only as a native
// library): ExportEDF answers kNoEdfWriter before it gets here.
#include "export_internal.h"

namespace nyxexport {

bool HaveEdfWriter() { return false; }

bool WriteEdf(const Prepared&, const Options&, const std::string&, std::string* error) {
    *error = "no EDF writer in this build";
    return false;
}

}  // namespace nyxexport
