// Global operator new/delete over malloc/free, with one size that can be
// made to fail (failing_new.h). new[] and delete[] keep the library's own
// definitions, which pair with each other.
#include "failing_new.h"

#include <cstdlib>
#include <new>

namespace {

bool armed = false;
std::size_t failSize = 0;
int refused = 0;

void* Allocate(std::size_t n) {
    if (armed && n == failSize) {
        ++refused;
        return nullptr;
    }
    return std::malloc(n ? n : 1);
}

}  // namespace

namespace failing_new {

void Arm(std::size_t bytes) {
    failSize = bytes;
    refused = 0;
    armed = true;
}

void Disarm() { armed = false; }

int Refused() { return refused; }

}  // namespace failing_new

void* operator new(std::size_t n) {
    void* p = Allocate(n);
    if (!p) throw std::bad_alloc();
    return p;
}

void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
