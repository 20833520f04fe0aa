// A pseudo-terminal that a test owns: the test holds the master (the
// "device"), the POSIX backend opens the slave as COM5 through NYX_COM5.
// Every wait here is bounded by a number of turns, never timed: a test
// fails by a wrong count, not by a slow machine.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace ptytest {

// Threads of this process (entries of /proc/self/task).
inline int ThreadCount() {
    DIR* d = opendir("/proc/self/task");
    if (!d) return -1;
    int n = 0;
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
    return n;
}

// Up to ~5 s of 1 ms turns until ThreadCount() is `n`; the count then.
inline int AwaitThreadCount(int n) {
    int now = ThreadCount();
    for (int turn = 0; turn < 5000 && now != n; ++turn) {
        platform::port::IdleWait(nullptr, 0, 1, 1);
        now = ThreadCount();
    }
    return now;
}

class PtyTest : public ::testing::Test {
protected:
    int master = -1;
    std::string slavePath;
    platform::port::Port* port = nullptr;
    int threadsBeforeOpen = 0;

    void SetUp() override {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        slavePath = ptsname(master);
        setenv("NYX_COM5", slavePath.c_str(), 1);
        threadsBeforeOpen = ThreadCount();
        port = platform::port::OpenComm("COM5");
        ASSERT_NE(port, nullptr) << platform::port::LastError();
    }
    void TearDown() override {
        if (port) platform::port::CloseHandle(port);
        if (master >= 0) close(master);
        unsetenv("NYX_COM5");
    }

    // Waits (bounded, not timed) until the backend sees `n` queued bytes;
    // the count it saw last.
    uint32_t WaitQueued(uint32_t n) {
        platform::port::CommStatus st{};
        for (int turn = 0; turn < 2000; ++turn) {
            uint32_t e = 0;
            if (!platform::port::ClearCommError(port, &e, &st)) return 0;
            if (st.inQueue >= n) break;
            platform::port::IdleWait(port, st.inQueue, n, 5);
        }
        return st.inQueue;
    }
    // Bytes the device side receives: reads until `n` came or nothing more
    // arrives for a few turns of 10 ms.
    std::string ReadMaster(size_t n) {
        std::string got;
        for (int quiet = 0; quiet < 20 && got.size() < n;) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
                char b[4096];
                const ssize_t k = read(master, b, sizeof b);
                if (k > 0) {
                    got.append(b, static_cast<size_t>(k));
                    quiet = 0;
                    continue;
                }
            }
            ++quiet;
        }
        return got;
    }
    // Writes all of `bytes` to the device side (the master blocks while the
    // slave's buffer is full; the backend's reader drains it).
    void WriteMaster(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t k = write(master, bytes.data() + done, bytes.size() - done);
            ASSERT_GT(k, 0);
            done += static_cast<size_t>(k);
        }
    }
};

}  // namespace ptytest
