// One line of SaveNyxComm's layout (format in saved_layout.h).
#include "acquisition/saved_layout.h"

#include <cstdio>

namespace acquisition {

std::string NextSavedLine(const uint8_t* values, uint32_t count, uint32_t* pos) {
    constexpr size_t kFullLine = 82;
    std::string line;
    char field[8];
    while (line.size() < kFullLine && *pos < count) {
        std::snprintf(field, sizeof field, "%u ", static_cast<unsigned>(values[*pos]));
        line += field;
        ++*pos;
    }
    line += '\n';
    return line;
}

}  // namespace acquisition
