// A replacement of the global operator new for the Xtra tests: while armed,
// a request of exactly `bytes` bytes throws std::bad_alloc, as it would when
// the heap is exhausted. Everything else is served from malloc as usual.
#pragma once

#include <cstddef>

namespace failing_new {

void Arm(std::size_t bytes);
void Disarm();
// Requests refused since the last Arm.
int Refused();

}  // namespace failing_new
