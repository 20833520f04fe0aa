// Tick counter, beep and idle wait on Windows.
#include <windows.h>

#include "platform/platform.h"

namespace platform {

uint32_t TickCount() { return GetTickCount(); }

void SimpleBeep() { MessageBeep(0xFFFFFFFF); }

// Sleep(1): a wait on the port's input is not available under Wine
// (WaitCommEvent is cancelled after ~300 ms), and 1 ms keeps a poll loop
// near 2% of a core.
void IdleWait(Port*) { Sleep(1); }

}  // namespace platform
