#include <cstdio>

#include "stage/console/console.h"

namespace stage {

bool ReadConsoleLine(const char* prompt, std::string* line) {
    line->clear();
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') *line += static_cast<char>(c);
    return c != EOF || !line->empty();
}

}  // namespace stage
