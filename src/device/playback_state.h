// PlaybackState: bio-data playback from a file into the channel arrays.
//
// Written by bio-data playback (src/dsp) only. Acquisition, whose recorded
// or read frames replace the played ones, says so with ForgetBioData.
#pragma once

#include <cstdint>

namespace device {

struct PlaybackState {
    uint32_t bioMaxFrame;  // frames per load
    char bioFileName[256];
    uint8_t bioDataLoaded;  // channelData holds bio-data
    uint8_t bioRestart;     // the next load starts at the file's beginning
    uint8_t bioEnd;         // playback has ended
    int32_t bioFilePos;     // byte offset of the next load
};

// The channel arrays no longer hold bio-data (device data replace it).
inline void ForgetBioData(PlaybackState* p) { p->bioDataLoaded = 0; }

// Defaults: nothing loaded, start at the beginning. bioFileName is kept.
void ResetPlayback(PlaybackState* p);

}  // namespace device
