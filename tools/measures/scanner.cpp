// ValueScanner: the capture file's text as values 0..255 (measures.h).
#include "measures/measures.h"

namespace measures {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

void ValueScanner::Feed(const char* text, size_t length, std::vector<uint8_t>* out) {
    for (size_t i = 0; i < length && !bad_; ++i) {
        const char c = text[i];
        if (IsSpace(c)) {
            if (inToken_) EndToken(out);
            if (c == '\n') ++line_;
            continue;
        }
        if (!inToken_) {
            inToken_ = true;
            token_.clear();
            tokenLength_ = 0;
            tokenLine_ = line_;
        }
        // 13 characters tell whether the token is longer than the 12 shown.
        if (token_.size() < 13) token_ += c;
        ++tokenLength_;
    }
}

void ValueScanner::Finish(std::vector<uint8_t>* out) {
    if (inToken_ && !bad_) EndToken(out);
}

void ValueScanner::EndToken(std::vector<uint8_t>* out) {
    inToken_ = false;
    unsigned value = 0;
    bool ok = tokenLength_ <= 3;
    for (char c : token_) {
        if (c < '0' || c > '9') ok = false;
        else value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (ok && value <= 255) {
        out->push_back(static_cast<uint8_t>(value));
        return;
    }
    bad_ = true;
    badLine_ = tokenLine_;
    badToken_.clear();
    for (size_t i = 0; i < token_.size() && i < 12; ++i) {
        const char c = token_[i];
        badToken_ += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    if (tokenLength_ > 12) badToken_ += "...";
}

}  // namespace measures
