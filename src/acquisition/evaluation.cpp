// Channel evaluation and the time/frequency axes (frame layouts in
// frame_format.h).
#include "acquisition/evaluation.h"

#include <cstring>

#include "acquisition/capture_file.h"
#include "acquisition/capture_ops.h"
#include "acquisition/frame_format.h"
#include "acquisition/recording.h"

namespace acq {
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

bool PrepareEvaluation(nyx::HostAllocator* allocator, DeviceState* d) {
    if (d->capture.liveFrames) return true;
    // A file that grew since the last load (or was never loaded) is read
    // again, into a loadBuffer with room for all of it.
    if (d->captureFile.tmpFileValues != 0 && d->captureFile.loadedValues < d->captureFile.tmpFileValues) {
        if (!d->captureFile.loadBuffer || d->captureFile.loadBufferSize < d->captureFile.tmpFileValues)
            LoadCaptureFile(allocator, d);
        else ReadCaptureFile(d);
    }
    if (d->captureFile.loadedValues == 0 || !d->captureFile.loadBuffer) return false;
    const uint32_t n = d->captureFile.loadedValues < d->captureFile.loadBufferSize ? d->captureFile.loadedValues
                                                                                   : d->captureFile.loadBufferSize;
    if (!EnsureCaptureBytes(allocator, d, n)) return false;
    std::memcpy(d->capture.captureBuffer, d->captureFile.loadBuffer, n);
    d->capture.capturedBytes = n;
    d->capture.captureDecoded = 1;
    const uint32_t frames = n / frame::kBytes;
    StoreFrameCount(d, frames);
    d->capture.sampleCount = 0;
    EnsureChannelEntries(allocator, d, frames);  // on failure the split stops at the arrays
    return true;
}

bool EvaluateChannel(DeviceState* d, int32_t ch, std::vector<int32_t>* values, const char** name) {
    values->clear();
    *name = nullptr;
    if (!d->capture.channelsSplit || d->capture.sampleCount == 0) {
        const bool ok = SplitChannels(d);
        if (!ok && d->capture.capturedBytes == 0) return false;
        d->capture.channelsSplit = 1;
    }
    if (d->capture.sampleCount <= 0) return false;
    const uint32_t samples = static_cast<uint32_t>(d->capture.sampleCount);

    if (ch == 6) {
        values->assign(d->capture.statusWords, d->capture.statusWords + 4);
        return true;
    }
    if (ch == 7) {
        values->assign(d->capture.statusBytes, d->capture.statusBytes + 2);
        return true;
    }
    if (ch == 0) {
        const uint32_t n = CapturedInBuffer(&d->capture);
        values->assign(d->capture.captureBuffer, d->capture.captureBuffer + n);
        *name = "All";
        return true;
    }
    static const char* const kNames[] = {"EEG", "EMG", "EKG", "RESP", "RESIST", "RESIST"};
    const int j = ArrayOf(ch);
    if (j < 0) return false;
    const uint32_t count = j >= 4 ? samples / 2 : samples;
    values->assign(d->capture.channelData[j], d->capture.channelData[j] + count);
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

std::vector<double> TimeValues(const DeviceState* d) {
    std::vector<double> out;
    for (int32_t i = 1; i <= d->capture.sampleCount / 2; ++i) out.push_back(i * frame::kSampleInterval);
    return out;
}

std::vector<double> Units(const DeviceState* d, int32_t num) {
    std::vector<double> out;
    const int32_t n = num != 0 ? num : d->capture.sampleCount;
    if (n == 0) return out;
    out.push_back(frame::kSampleInterval);
    out.push_back(1.0 / (n * frame::kSampleInterval));
    return out;
}

}  // namespace acq

