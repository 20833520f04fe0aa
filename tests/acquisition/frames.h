// Test frames in the layout of the edition under test: decoded frames with
// known channel values, and their wire form (every byte bit-reversed).
//
// Channel values are a function of the frame number, so any stretch of a
// stream can be checked: Value(k, j) is channel j (0..4 samples, 5 status)
// of frame k. Data bytes are never 0; in the first edition no data byte
// passes the start-marker test, so the only frame boundaries are the real
// ones.
#pragma once

#include <cstdint>
#include <vector>

#include "acquisition/frame_format.h"

namespace frames {

constexpr uint32_t kBytes = acquisition::frame::kBytes;

inline uint8_t Mirror(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        if (b & (1u << i)) r = static_cast<uint8_t>(r | (0x80u >> i));
    return r;
}

inline std::vector<uint8_t> Wire(const std::vector<uint8_t>& decoded) {
    std::vector<uint8_t> out(decoded);
    for (uint8_t& b : out) b = Mirror(b);
    return out;
}

// Channel j of frame k.
inline uint32_t Value(uint32_t k, int j) {
    if (j == 5) return ((k & 1) ? 0x80u : 0x00u) | (device::edition::kFirst ? 2u * (1 + k % 50) : 1 + k % 100);
    if (device::edition::kFirst) return 2u * ((k * 3 + j * 41) % 1000);  // high byte 0..7, low byte even
    return 1 + (k * 3 + j * 41) % 250;
}

// Decoded frame from six channel values (samples 0..4, status).
inline std::vector<uint8_t> Frame(const uint32_t v[6]) {
    std::vector<uint8_t> f;
    if (device::edition::kFirst) {
        f.push_back(0x0D);
        for (int j = 0; j < 5; ++j) {
            f.push_back(static_cast<uint8_t>(v[j] >> 8));
            f.push_back(static_cast<uint8_t>(v[j]));
        }
        f.push_back(static_cast<uint8_t>(v[5]));
        f.push_back(0x0A);
    } else {
        for (int j = 0; j < 6; ++j) f.push_back(static_cast<uint8_t>(v[j]));
        f.push_back(0x00);
    }
    return f;
}

// Decoded frames first .. first + count - 1.
inline std::vector<uint8_t> Decoded(uint32_t count, uint32_t first = 0) {
    std::vector<uint8_t> out;
    for (uint32_t k = first; k < first + count; ++k) {
        uint32_t v[6];
        for (int j = 0; j < 6; ++j) v[j] = Value(k, j);
        const std::vector<uint8_t> f = Frame(v);
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

inline std::vector<uint8_t> WireFrames(uint32_t count, uint32_t first = 0) { return Wire(Decoded(count, first)); }

// Bytes that put the synchroniser at a frame start: a nonzero byte and one
// whole frame boundary (7-byte: 05 00 11 22 33 44 55 66 00; 13-byte: a
// nonzero byte, then one whole frame).
inline std::vector<uint8_t> SyncPreamble() {
    if (device::edition::kFirst) {
        std::vector<uint8_t> p = {0x40};
        const std::vector<uint8_t> f = WireFrames(1, 900);
        p.insert(p.end(), f.begin(), f.end());
        return p;
    }
    return {0x05, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x00};
}

inline std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace frames
