// termios2 line settings, queue flushes and error counters of the POSIX
// serial backend (Linux ioctls: TCGETS2/TCSETS2, TCFLSH, TCSBRK, TCXONC,
// TIOCGICOUNT).
#include <asm/termbits.h>
#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "platform/posix/posix_port.h"

namespace platform {
namespace port {
namespace posix {

namespace {

struct RateBits {
    uint32_t baud;
    tcflag_t bits;
};
// Rates with their own Bxxx constant; any other rate uses BOTHER.
constexpr RateBits kRates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000},
};

int Get(int fd, termios2* t) { return ioctl(fd, TCGETS2, t) == 0 ? 0 : errno; }
int Set(int fd, const termios2* t) { return ioctl(fd, TCSETS2, t) == 0 ? 0 : errno; }

void SetRate(termios2* t, uint32_t baud) {
    t->c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));  // input rate follows output
    tcflag_t bits = BOTHER;
    for (const RateBits& r : kRates)
        if (r.baud == baud) bits = r.bits;
    t->c_cflag |= bits;
    t->c_ispeed = baud;
    t->c_ospeed = baud;
}

uint32_t RateOf(const termios2& t) {
    const tcflag_t bits = t.c_cflag & CBAUD;
    if (bits == BOTHER) return t.c_ospeed;
    for (const RateBits& r : kRates)
        if (r.bits == bits) return r.baud;
    return t.c_ospeed;
}

}  // namespace

int MakeRaw(int fd) {
    termios2 t{};
    if (int e = Get(fd, &t)) return e;
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    t.c_cc[VSTART] = kXonChar;
    t.c_cc[VSTOP] = kXoffChar;
    SetRate(&t, 9600);
    return Set(fd, &t);
}

int ReadLine(int fd, LineState* s) {
    termios2 t{};
    if (int e = Get(fd, &t)) return e;
    s->baudRate = RateOf(t);
    switch (t.c_cflag & CSIZE) {
        case CS5: s->byteSize = 5; break;
        case CS6: s->byteSize = 6; break;
        case CS7: s->byteSize = 7; break;
        default: s->byteSize = 8; break;
    }
    if (!(t.c_cflag & PARENB)) s->parity = 0;
    else if (t.c_cflag & CMSPAR) s->parity = (t.c_cflag & PARODD) ? 3 : 4;
    else s->parity = (t.c_cflag & PARODD) ? 1 : 2;
    s->stopBits = (t.c_cflag & CSTOPB) ? (s->byteSize == 5 ? 1 : 2) : 0;
    s->fOutxCtsFlow = (t.c_cflag & CRTSCTS) != 0;
    if (s->fOutxCtsFlow) s->fRtsControl = kRtsControlHandshake;
    else if (s->fRtsControl == kRtsControlHandshake) s->fRtsControl = kRtsControlEnable;
    s->fOutX = (t.c_iflag & IXON) != 0;
    s->fInX = (t.c_iflag & IXOFF) != 0;
    s->xonChar = t.c_cc[VSTART];
    s->xoffChar = t.c_cc[VSTOP];
    return 0;
}

int WriteLine(int fd, const LineState& s) {
    termios2 t{};
    if (int e = Get(fd, &t)) return e;
    SetRate(&t, s.baudRate);
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= kSizes[s.byteSize - 5];
    switch (s.parity) {
        case 1: t.c_cflag |= PARENB | PARODD; break;
        case 2: t.c_cflag |= PARENB; break;
        case 3: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
        case 4: t.c_cflag |= PARENB | CMSPAR; break;
        default: break;
    }
    if (s.stopBits != 0) t.c_cflag |= CSTOPB;  // 1.5 (5 data bits) and 2 both set CSTOPB
    if (s.fOutxCtsFlow || s.fRtsControl == kRtsControlHandshake) t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | INPCK);
    if (s.fOutX) t.c_iflag |= IXON;
    if (s.fInX) t.c_iflag |= IXOFF;
    if (s.parity != 0) t.c_iflag |= INPCK;
    t.c_cc[VSTART] = s.xonChar;
    t.c_cc[VSTOP] = s.xoffChar;
    if (int e = Set(fd, &t)) return e;
    // A driver may quietly keep what it cannot do (a pseudo-terminal stays
    // 8N1 for some requests): report that as a rejection, as Windows would.
    termios2 back{};
    if (int e = Get(fd, &back)) return e;
    const tcflag_t kLine = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;
    if ((back.c_cflag & kLine) != (t.c_cflag & kLine)) return EINVAL;
    return 0;
}

bool ReadCounters(int fd, LineCounters* c) {
    serial_icounter_struct ic{};
    if (ioctl(fd, TIOCGICOUNT, &ic) != 0) return false;
    c->frame = static_cast<uint32_t>(ic.frame);
    c->overrun = static_cast<uint32_t>(ic.overrun);
    c->parity = static_cast<uint32_t>(ic.parity);
    c->brk = static_cast<uint32_t>(ic.brk);
    c->bufOverrun = static_cast<uint32_t>(ic.buf_overrun);
    return true;
}

int FlushQueues(int fd, bool input, bool output) {
    if (!input && !output) return 0;
    const int which = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
    return ioctl(fd, TCFLSH, which) == 0 ? 0 : errno;
}

int Drain(int fd) {
    // TCSBRK with a nonzero argument waits for the output to drain (tcdrain).
    return ioctl(fd, TCSBRK, 1) == 0 ? 0 : errno;
}

uint32_t OutputQueued(int fd) {
    int n = 0;
    return ioctl(fd, TIOCOUTQ, &n) == 0 && n > 0 ? static_cast<uint32_t>(n) : 0;
}

int SuspendOutput(int fd, bool suspend) {
    return ioctl(fd, TCXONC, suspend ? TCOOFF : TCOON) == 0 ? 0 : errno;
}

}  // namespace posix
}  // namespace port
}  // namespace platform
