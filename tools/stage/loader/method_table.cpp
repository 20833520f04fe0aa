#include "stage/loader/method_table.h"

#include <cctype>

namespace stage {
namespace {

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

std::vector<std::string> Words(const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
        if (j > i) out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

}  // namespace

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

const Method* MethodTable::Find(const std::string& name) const {
    for (const Method& m : methods)
        if (SameName(m.name, name)) return &m;
    return nullptr;
}

bool ParseMethodTable(const std::string& text, MethodTable* out, std::string* error) {
    *out = MethodTable();
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    bool haveName = false;
    uint32_t selector = 0;
    for (const std::string& raw : lines) {
        std::string line = Trim(raw);
        if (line.empty()) continue;
        if (!haveName) {
            std::vector<std::string> w = Words(line);
            if (w.size() < 2 || !SameName(w[0], "xtra")) {
                *error = "the method table does not start with \"xtra NAME\"";
                return false;
            }
            out->xtraName = w[1];
            haveName = true;
            continue;
        }
        if (line.compare(0, 2, "--") == 0) continue;
        size_t comment = line.find("--");
        if (comment != std::string::npos) line = Trim(line.substr(0, comment));
        if (!line.empty() && (line[0] == '*' || line[0] == '+')) line = Trim(line.substr(1));
        if (line.empty()) continue;
        Method m;
        m.selector = selector++;
        size_t nameEnd = line.find_first_of(" \t,");
        m.name = line.substr(0, nameEnd);
        std::string rest = nameEnd == std::string::npos ? "" : line.substr(nameEnd);
        bool first = true;
        size_t p = 0;
        while (p <= rest.size()) {
            size_t comma = rest.find(',', p);
            if (comma == std::string::npos) comma = rest.size();
            std::vector<std::string> w = Words(rest.substr(p, comma - p));
            p = comma + 1;
            if (w.empty()) continue;
            MethodParam param;
            param.kind = w.size() > 1 ? w[0] : "any";
            param.name = w.back();
            if (first && SameName(param.kind, "object") && SameName(param.name, "me")) {
                first = false;
                continue;
            }
            first = false;
            m.params.push_back(param);
        }
        out->methods.push_back(m);
    }
    if (!haveName) {
        *error = "the method table is empty";
        return false;
    }
    return true;
}

}  // namespace stage
