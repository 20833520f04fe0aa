#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <readline/history.h>
#include <readline/readline.h>

#include "stage/console/console.h"

namespace stage {

bool ReadConsoleLine(const char* prompt, std::string* line) {
    line->clear();
    if (!isatty(0)) {
        int c;
        while ((c = std::getchar()) != EOF && c != '\n') *line += static_cast<char>(c);
        return c != EOF || !line->empty();
    }
    char* text = readline(prompt);
    if (!text) return false;
    *line = text;
    if (*text) add_history(text);
    std::free(text);
    return true;
}

}  // namespace stage
