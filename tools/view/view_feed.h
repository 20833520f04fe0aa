// The view's one data source: a capture file followed with the measures
// library, and the JSON the page asks for. No sockets, no clock of its
// own: the server calls Poll with the time and answers requests with
// State. Every figure the page shows comes from here, so the page shows
// what nyx-export --measures writes for the same file.
//
// Usage:
//   ViewFeed feed("NyxData.txt", measures::Edition::kAuto, "a1b2");
//   if (feed.Poll(nowMs)) { /* Generation() moved on: wake waiting clients */ }
//   std::string json = feed.State(request.fromSecond, request.fromFrame);
#pragma once

#include <cstdint>
#include <string>

#include "measures/measures.h"

namespace nyxview {

// A block is "live" while the file gained whole frames in the last 2 s.
constexpr int64_t kLiveMs = 2000;
// The channel view scrolls over the last 10 s.
constexpr int kRecentSeconds = 10;

// What the page asks for: the per-second trend rows from `fromSecond` on
// and the frames from `fromFrame` on (both within the current recording,
// `recording` as State reported it; another recording number or a larger
// index than there is sends everything again).
struct StateRequest {
    uint64_t recording = 0;
    uint64_t fromSecond = 0;
    uint64_t fromFrame = 0;
};

class ViewFeed {
public:
    // serverId tells one run of the server from the next (the page starts
    // over when it changes).
    ViewFeed(std::string path, measures::Edition edition, std::string serverId);

    // Reads what the file gained. True when anything the page shows changed
    // (new frames, a restart, the file's status, live turning to paused).
    bool Poll(int64_t nowMs);
    uint64_t Generation() const { return generation_; }

    // The page's JSON (see the field table in view_feed.cpp).
    std::string State(const StateRequest& request, int64_t nowMs) const;

    const measures::Session& GetSession() const { return follower_.GetSession(); }

private:
    measures::CaptureFollower follower_;
    measures::Edition asked_;
    std::string serverId_;
    uint64_t generation_ = 1;
    uint64_t recording_ = 0;         // restarts seen (the page's recording number)
    bool exists_ = false;
    bool live_ = false;
    int64_t lastGrowthMs_ = -1;      // when whole frames last arrived (-1: never)
    uint64_t lastFrames_ = 0;
    measures::FileStatus lastStatus_ = measures::FileStatus::kWaiting;
};

// Parses "recording=R&second=S&frame=F&gen=G" (any order, any missing);
// unknown keys and bad numbers are ignored. *gen is 0 when absent.
StateRequest ParseStateQuery(const std::string& query, uint64_t* gen);

}  // namespace nyxview
