// Channel evaluation and the time/frequency axes (frame layouts in
// frame_format.h).
#include "acquisition/evaluation.h"

#include <cstring>

#include "acquisition/capture_file.h"
#include "acquisition/capture_ops.h"
#include "acquisition/frame_format.h"
#include "acquisition/recording.h"

namespace acquisition {
namespace {

// Channel number to channel array (-1: not an array channel).
int ArrayOf(int32_t ch) {
    if (ch >= 1 && ch <= 4) return ch - 1;
    if (ch == 50) return 4;
    if (ch == 51) return 5;
    return -1;
}

}  // namespace

bool IsFrameChannel(int32_t ch) { return ArrayOf(ch) >= 0; }

bool PrepareEvaluation(nyx::HostAllocator* allocator, device::CaptureState* capture, device::CaptureFileState* file,
                       const MessageSink& sink) {
    if (capture->liveFrames) return true;
    // A file that grew since the last load (or was never loaded) is read
    // again, into a loadBuffer with room for all of it.
    if (file->tmpFileValues != 0 && file->loadedValues < file->tmpFileValues) {
        if (!file->loadBuffer || file->loadBufferSize < file->tmpFileValues)
            LoadCaptureFile(allocator, file, sink);
        else ReadCaptureFile(file, sink, allocator);
    }
    if (file->loadedValues == 0 || !file->loadBuffer) return false;
    const uint32_t n = file->loadedValues < file->loadBufferSize ? file->loadedValues : file->loadBufferSize;
    if (!EnsureCaptureBytes(allocator, capture, n)) return false;
    std::memcpy(capture->captureBuffer, file->loadBuffer, n);
    capture->capturedBytes = n;
    capture->captureDecoded = 1;
    const uint32_t frames = n / frame::kBytes;
    StoreFrameCount(capture, frames);
    capture->sampleCount = 0;
    EnsureChannelEntries(allocator, capture, frames);  // on failure the split stops at the arrays
    return true;
}

namespace {

// The first `count` entries of a channel array: in place when they are
// bytes, widened otherwise.
inline void SelectEntries(const uint8_t* entries, uint32_t count, ChannelValues* values) {
    values->bytes = entries;
    values->byteCount = count;
}
inline void SelectEntries(const uint16_t* entries, uint32_t count, ChannelValues* values) {
    values->wide.assign(entries, entries + count);
}

}  // namespace

bool EvaluateChannel(device::CaptureState* c, int32_t ch, ChannelValues* values, const char** name) {
    *values = ChannelValues{};
    *name = nullptr;
    if (!c->channelsSplit || c->sampleCount == 0) {
        const bool ok = SplitChannels(c);
        if (!ok && c->capturedBytes == 0) return false;
        c->channelsSplit = 1;
    }
    if (c->sampleCount <= 0) return false;
    const uint32_t samples = static_cast<uint32_t>(c->sampleCount);

    if (ch == 6) {
        values->wide.assign(c->statusWords, c->statusWords + 4);
        return true;
    }
    if (ch == 7) {
        values->bytes = c->statusBytes;
        values->byteCount = 2;
        return true;
    }
    if (ch == 0) {
        values->bytes = c->captureBuffer;
        values->byteCount = device::CapturedInBuffer(c);
        *name = "All";
        return true;
    }
    static const char* const kNames[] = {"EEG", "EMG", "EKG", "RESP", "RESIST", "RESIST"};
    const int j = ArrayOf(ch);
    if (j < 0) return false;
    SelectEntries(c->channelData[j], j >= 4 ? samples / 2 : samples, values);
    *name = kNames[j];
    return true;
}

std::vector<int32_t> EvaluateFrameBytes(const std::vector<int32_t>& bytes, int32_t ch) {
    std::vector<int32_t> out;
    const int j = ArrayOf(ch);
    if (bytes.empty() || ch <= 0 || j < 0) return out;
    const size_t n = bytes.size();
    uint8_t f[frame::kBytes] = {};
    for (size_t p = 0; p + frame::kStatusOffset < n; p += frame::kBytes) {
        // The frame's bytes present in the list, each modulo 256.
        for (size_t i = 0; i < frame::kBytes; ++i)
            f[i] = p + i < n ? static_cast<uint8_t>(static_cast<uint32_t>(bytes[p + i]) & 0xFFu) : 0;
        if (j >= 4) {
            const bool quantity51 = (f[frame::kStatusOffset] & 0x80u) != 0;
            if (quantity51 != (ch == 51)) continue;
            out.push_back(static_cast<int32_t>(frame::SampleOf(f, 4)));
        } else {
            out.push_back(static_cast<int32_t>(frame::SampleOf(f, j)));
        }
    }
    return out;
}

std::vector<double> TimeValues(const device::CaptureState& c) {
    std::vector<double> out;
    for (int32_t i = 1; i <= c.sampleCount / 2; ++i) out.push_back(i * frame::kSampleInterval);
    return out;
}

std::vector<double> Units(const device::CaptureState& c, int32_t num) {
    std::vector<double> out;
    const int32_t n = num != 0 ? num : c.sampleCount;
    if (n == 0) return out;
    out.push_back(frame::kSampleInterval);
    out.push_back(1.0 / (n * frame::kSampleInterval));
    return out;
}

}  // namespace acquisition

