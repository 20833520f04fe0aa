// Number parsing shared by the command-line tools.
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace nyxtools {

// The whole of `s` as a finite number; false for empty text, trailing
// characters, overflow, inf or nan.
inline bool ToDouble(const std::string& s, double* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

}  // namespace nyxtools
