// The device's frame on the wire, and the constants every acquisition
// operation derives from it. The edition switch (device/edition.h) picks one
// of the two layouts below at build time.
//
// Bit order: every byte arrives with its bits reversed (bit i of the value
// is bit 7 - i of the byte as received); MirrorByte turns one into the other.
// 0x00 decodes to 0x00, 0x01 to 0x80, 0x0B to 0xD0, 0xFF to 0xFF.
//
// NyxScript2 frame, 7 bytes, 128 frames a second, no header or checksum:
//
//   offset size field       decoded value
//   0      1    EEG         unsigned sample 0..255
//   1      1    EMG         unsigned sample 0..255
//   2      1    EKG         unsigned sample 0..255
//   3      1    RESP        unsigned sample 0..255
//   4      1    RESIST      resistance quantity 50 (status bit 7 clear)
//                           or 51 (status bit 7 set)
//   5      1    status      bit 7 selects the RESIST quantity; bits 0..6 free
//   6      1    terminator  0x00 (0x00 in both bit orders)
//
// First-edition frame (NyxScript), 13 bytes. Every byte is bit-reversed on
// the wire like the 7-byte frame, and both markers are tested on decoded
// bytes, so the synchroniser, the frame reader, the recorder and the split
// all agree on where a frame starts:
//
//   offset size field          decoded value
//   0      1    start marker   (value & 0x0D) == 0x0D
//   1      2    sample 0 EEG   unsigned 16-bit, high byte first
//   3      2    sample 1 EMG   same form
//   5      2    sample 2 EKG   same form
//   7      2    sample 3 RESP  same form
//   9      2    sample 4 RESIST same form
//   11     1    status         bit 7 set: also kept in statusBytes[0]; bit 7
//                              selects the RESIST quantity in list evaluation
//   12     1    end marker     exactly 0x0A (the synchroniser accepts any
//                              value with (value & 0x0A) == 0x0A)
//
// In the first edition a recording block is 128 frames of 13 bytes (1664
// bytes), the wait margin five frames, and the channel arrays hold the five
// 16-bit samples and the status byte of each frame. Its capacity of 16384
// counts 7-byte frame equivalents: a recording holds at most 16384 / 7
// frames, cut to whole blocks (18). The capture file still holds one decoded
// byte per value, 13 per frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "device/edition.h"

namespace acquisition {
namespace frame {

constexpr uint32_t kBytes = device::edition::kFrameBytes;         // bytes per frame
constexpr uint32_t kBlockFrames = 128;                    // one second
constexpr uint32_t kBlockBytes = kBlockFrames * kBytes;   // 896 (first edition 1664)
constexpr uint32_t kMarginBytes = 5 * kBytes;             // 35 (65): what a wait asks beyond a request
constexpr uint32_t kEndOffset = kBytes - 1;               // terminator / end marker
constexpr double kSampleInterval = 0.0078125;             // seconds per frame (1/128)

// Channel arrays: 0..4 the samples, 5 the status byte.
constexpr uint32_t kStatusOffset = device::edition::kStatusOffset;

// Bit i of the result is bit 7 - i of b.
constexpr uint8_t MirrorByte(uint8_t b) {
    b = static_cast<uint8_t>(((b & 0xF0u) >> 4) | ((b & 0x0Fu) << 4));
    b = static_cast<uint8_t>(((b & 0xCCu) >> 2) | ((b & 0x33u) << 2));
    b = static_cast<uint8_t>(((b & 0xAAu) >> 1) | ((b & 0x55u) << 1));
    return b;
}

// MirrorByte of each of bytes[0..n), in place: eight at a time (the same
// three swaps on each byte of a 64-bit word), then one by one.
inline void MirrorBytes(uint8_t* bytes, size_t n) {
    size_t i = 0;
    for (; n - i >= 8; i += 8) {
        uint64_t w;
        std::memcpy(&w, bytes + i, sizeof w);
        w = ((w & 0xF0F0F0F0F0F0F0F0ull) >> 4) | ((w & 0x0F0F0F0F0F0F0F0Full) << 4);
        w = ((w & 0xCCCCCCCCCCCCCCCCull) >> 2) | ((w & 0x3333333333333333ull) << 2);
        w = ((w & 0xAAAAAAAAAAAAAAAAull) >> 1) | ((w & 0x5555555555555555ull) << 1);
        std::memcpy(bytes + i, &w, sizeof w);
    }
    for (; i < n; ++i) bytes[i] = MirrorByte(bytes[i]);
}

// The end of a frame, decoded: 0x00, or exactly 0x0A in the first edition.
constexpr bool IsFrameEnd(uint8_t decoded) { return decoded == device::edition::kFrameEnd; }

// First edition, on decoded bytes: the synchroniser's marker tests.
constexpr bool IsStartMarker(uint8_t decoded) { return (decoded & 0x0Du) == 0x0Du; }
constexpr bool IsLooseEndMarker(uint8_t decoded) { return (decoded & 0x0Au) == 0x0Au; }

// Sample `i` (0..4) of a decoded frame starting at f; channel array 5 is
// the status byte.
inline uint32_t SampleOf(const uint8_t* f, int i) {
    if (i == 5) return f[kStatusOffset];
    if (device::edition::kSampleBytes == 2) return static_cast<uint32_t>(f[2 * i + 1]) * 256u + f[2 * i + 2];
    return f[i];
}

}  // namespace frame
}  // namespace acquisition
