// Replay sources of the simulator: a capture file's frames, or the channels
// of an EDF recording (replay_edf.cpp), loaded into SimOptions.
#include <memory>

#include "capture_data.h"
#include "sim/sim_link.h"

namespace sim {

bool LoadReplay(LinkOptions* o, std::string* error, std::vector<std::string>* warnings) {
    SimOptions& d = o->device;
    if (o->replayPath.empty() && o->replayEdfPath.empty()) {
        if (!o->edfMap.empty()) {
            *error = "--map needs --replay-edf";
            return false;
        }
        return true;
    }
    if (!o->replayPath.empty() && !o->replayEdfPath.empty()) {
        *error = "give --replay or --replay-edf, not both";
        return false;
    }
    if (d.firstEdition) {
        *error = "replay streams 7-byte frames: it cannot be combined with first-edition";
        return false;
    }
    auto frames = std::make_shared<std::vector<uint8_t>>();
    if (!o->replayPath.empty()) {
        if (!o->edfMap.empty()) {
            *error = "--map is for --replay-edf, not --replay";
            return false;
        }
        nyxexport::CaptureData capture;
        std::string why;
        if (nyxexport::ReadCapture(o->replayPath, &capture, &why) != nyxexport::CaptureStatus::kOk) {
            *error = "--replay " + why;
            return false;
        }
        *frames = std::move(capture.values);
        d.replayChannelsOnly = false;
    } else {
        if (!LoadEdfChannels(o->replayEdfPath, o->edfMap, frames.get(), error, warnings)) return false;
        d.replayChannelsOnly = true;
    }
    d.replayFrames = frames;
    return true;
}

}  // namespace sim
