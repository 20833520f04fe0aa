// The page's JSON, one object per answer:
//
//   server     text    this run of the server (the page starts over when it changes)
//   gen        number  generation of the data; a request with gen=G waits until it moves on
//   recording  number  restarts of the file seen by this server (the page's view starts over)
//   path       text    the file followed
//   exists     bool    the file is there and readable
//   status     text    measures::FileStatusName: "waiting", "ok", "partial-frame", "garbage", ...
//   message    text    one line on the status ("" when all is sound)
//   edition    text    "second", "first" or "" (not known yet)
//   frames     number  whole frames read in this recording
//   seconds    number  whole seconds (blocks) read
//   live       bool    whole frames arrived in the last 2 s
//   idleMs     number  ms since whole frames last arrived (-1: none yet)
//   trend      object  rows fromSecond..seconds-1, one array per measure:
//                      from, heart, breath, resist50, resist51, statusLast,
//                      statusOr, and abs/rel: four arrays (delta, theta, alpha, beta)
//   last       object  the last whole second: second, spectrumDb (1..64 Hz),
//                      bandAbs, bandRel, heart, breath, resist50, resist51,
//                      statusLast, statusOr; null before the first
//   recent     object  frames of the last 10 s from fromFrame on: first (index
//                      of the first frame sent), ch: six arrays (EEG, EMG, EKG,
//                      RESP, RESIST, status)
//
// A measure not known for a second (NaN in the library) is null.
#include "view_feed.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <utility>

namespace nyxview {
namespace {

using nlohmann::json;

const char* EditionName(measures::Edition e) {
    switch (e) {
        case measures::Edition::kSecond: return "second";
        case measures::Edition::kFirst: return "first";
        case measures::Edition::kAuto: break;
    }
    return "";
}

template <size_t N>
json Array(const std::array<double, N>& a) {
    json out = json::array();
    for (double v : a) out.push_back(v);
    return out;
}

json Trend(const std::vector<measures::SecondMeasures>& seconds, size_t from) {
    json heart = json::array(), breath = json::array(), r50 = json::array(), r51 = json::array();
    json statusLast = json::array(), statusOr = json::array();
    json abs = json::array(), rel = json::array();
    for (int b = 0; b < measures::kBandCount; ++b) {
        abs.push_back(json::array());
        rel.push_back(json::array());
    }
    for (size_t i = from; i < seconds.size(); ++i) {
        const measures::SecondMeasures& m = seconds[i];
        heart.push_back(m.heartRate);
        breath.push_back(m.breathingRate);
        r50.push_back(m.resist50);
        r51.push_back(m.resist51);
        statusLast.push_back(m.statusLast);
        statusOr.push_back(m.statusOr);
        for (int b = 0; b < measures::kBandCount; ++b) {
            abs[b].push_back(m.bandAbs[b]);
            rel[b].push_back(m.bandRel[b]);
        }
    }
    return json{{"from", from},         {"heart", std::move(heart)},      {"breath", std::move(breath)},
                {"resist50", std::move(r50)}, {"resist51", std::move(r51)}, {"statusLast", std::move(statusLast)},
                {"statusOr", std::move(statusOr)}, {"abs", std::move(abs)},     {"rel", std::move(rel)}};
}

json Last(const measures::SecondMeasures& m) {
    return json{{"second", m.second},          {"spectrumDb", Array(m.spectrumDb)}, {"bandAbs", Array(m.bandAbs)},
                {"bandRel", Array(m.bandRel)}, {"heart", m.heartRate},              {"breath", m.breathingRate},
                {"resist50", m.resist50},      {"resist51", m.resist51},            {"statusLast", m.statusLast},
                {"statusOr", m.statusOr}};
}

json Recent(const measures::Session& s, uint64_t fromFrame) {
    const uint64_t first = s.FirstKeptFrame(kRecentSeconds);
    const std::vector<measures::Frame> frames = s.RecentFrames(kRecentSeconds);
    const uint64_t start = fromFrame > first && fromFrame <= first + frames.size() ? fromFrame : first;
    json ch = json::array();
    for (int c = 0; c < measures::kChannelCount; ++c) {
        json values = json::array();
        for (size_t i = static_cast<size_t>(start - first); i < frames.size(); ++i) values.push_back(frames[i].ch[c]);
        ch.push_back(std::move(values));
    }
    return json{{"first", start}, {"ch", std::move(ch)}};
}

bool ParseU64(const std::string& s, uint64_t* out) {
    if (s.empty() || s.size() > 19) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    *out = v;
    return true;
}

}  // namespace

ViewFeed::ViewFeed(std::string path, measures::Edition edition, std::string serverId)
    : follower_(std::move(path), edition), asked_(edition), serverId_(std::move(serverId)) {}

bool ViewFeed::Poll(int64_t nowMs) {
    const measures::PollResult r = follower_.Poll();
    const measures::Session& s = follower_.GetSession();
    bool changed = false;
    if (r.restarted) {
        ++recording_;
        lastFrames_ = 0;
        lastGrowthMs_ = -1;
        changed = true;
    }
    if (r.exists != exists_) {
        exists_ = r.exists;
        changed = true;
    }
    if (s.Frames() != lastFrames_) {
        lastFrames_ = s.Frames();
        lastGrowthMs_ = nowMs;
        changed = true;
    }
    if (s.Status() != lastStatus_) {
        lastStatus_ = s.Status();
        changed = true;
    }
    const bool live = lastGrowthMs_ >= 0 && nowMs - lastGrowthMs_ <= kLiveMs;
    if (live != live_) {
        live_ = live;
        changed = true;
    }
    if (changed) ++generation_;
    return changed;
}

std::string ViewFeed::State(const StateRequest& request, int64_t nowMs) const {
    const measures::Session& s = follower_.GetSession();
    const std::vector<measures::SecondMeasures>& seconds = s.Seconds();
    const bool same = request.recording == recording_;
    const size_t fromSecond = same && request.fromSecond <= seconds.size() ? static_cast<size_t>(request.fromSecond) : 0;
    json out{{"server", serverId_},
             {"gen", generation_},
             {"recording", recording_},
             {"path", follower_.Path()},
             {"exists", exists_},
             {"status", measures::FileStatusName(s.Status())},
             {"message", s.Message()},
             {"edition", EditionName(s.FrameEdition() != measures::Edition::kAuto ? s.FrameEdition() : asked_)},
             {"frames", s.Frames()},
             {"seconds", seconds.size()},
             {"live", live_},
             {"idleMs", lastGrowthMs_ < 0 ? int64_t{-1} : nowMs - lastGrowthMs_},
             {"trend", Trend(seconds, fromSecond)},
             {"last", seconds.empty() ? json(nullptr) : Last(seconds.back())},
             {"recent", Recent(s, same ? request.fromFrame : 0)}};
    // Invalid UTF-8 (a path or a garbage token) is replaced, not thrown on.
    return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

StateRequest ParseStateQuery(const std::string& query, uint64_t* gen) {
    StateRequest r;
    *gen = 0;
    size_t pos = 0;
    while (pos <= query.size()) {
        size_t end = query.find('&', pos);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(pos, end - pos);
        const size_t eq = pair.find('=');
        if (eq != std::string::npos) {
            const std::string key = pair.substr(0, eq);
            uint64_t v = 0;
            if (ParseU64(pair.substr(eq + 1), &v)) {
                if (key == "recording") r.recording = v;
                else if (key == "second") r.fromSecond = v;
                else if (key == "frame") r.fromFrame = v;
                else if (key == "gen") *gen = v;
            }
        }
        pos = end + 1;
    }
    return r;
}

}  // namespace nyxview
