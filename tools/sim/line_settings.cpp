// Line settings read back from a terminal with TCGETS2, which reports the
// baud rate as a number even when the host set a non-standard rate with
// BOTHER. Kept apart from <termios.h>, whose struct termios clashes with the
// kernel's.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cstdio>

#include "sim/sim_link.h"

namespace sim {

bool operator==(const LineSettings& a, const LineSettings& b) {
    return a.baud == b.baud && a.dataBits == b.dataBits && a.parityOn == b.parityOn &&
           a.parityOdd == b.parityOdd && a.stopBits == b.stopBits && a.xonXoff == b.xonXoff &&
           a.crtscts == b.crtscts && a.paritySticky == b.paritySticky;
}

std::string FormatSettings(const LineSettings& s) {
    const char* parity = "none";
    if (s.parityOn) {
        if (s.paritySticky)
            parity = s.parityOdd ? "mark" : "space";
        else
            parity = s.parityOdd ? "odd" : "even";
    }
    char text[128];
    std::snprintf(text, sizeof text, "baud=%u data=%d parity=%s stop=%d xonxoff=%d rtscts=%d",
                  static_cast<unsigned>(s.baud), s.dataBits, parity, s.stopBits,
                  s.xonXoff ? 1 : 0, s.crtscts ? 1 : 0);
    return text;
}

bool QueryLineSettings(int fd, LineSettings* out) {
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) return false;
    LineSettings s;
    s.baud = t.c_ospeed;
    switch (t.c_cflag & CSIZE) {
        case CS5: s.dataBits = 5; break;
        case CS6: s.dataBits = 6; break;
        case CS7: s.dataBits = 7; break;
        default: s.dataBits = 8; break;
    }
    s.parityOn = (t.c_cflag & PARENB) != 0;
    // The odd and sticky bits mean nothing while parity is off.
    s.parityOdd = s.parityOn && (t.c_cflag & PARODD) != 0;
    s.paritySticky = s.parityOn && (t.c_cflag & CMSPAR) != 0;
    s.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
    s.xonXoff = (t.c_iflag & (IXON | IXOFF)) != 0;
    s.crtscts = (t.c_cflag & CRTSCTS) != 0;
    *out = s;
    return true;
}

}  // namespace sim
