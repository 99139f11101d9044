#include "net/transport/send_pace.h"

#include <algorithm>
#include <limits>

int64_t SendPace::queue_us(const PathReport& path) {
    return std::max(path.round_trip_us, path.unacknowledged_us) - path.min_round_trip_us;
}

void SendPace::observe(const PathReport& path, int64_t now_ms) {
    const int64_t queue = queue_us(path);
    // The reliable stream goes first, and the state waits, up to longest_gap_ms after the last packet.
    reliable_waiting_ = path.unsent_bytes > kPacketBytes;
    const bool queued = queue > queue_limit_us || path.unsent_bytes > unsent_limit;
    if (queue <= standing_queue_us) standing_since_ms_.reset();
    else if (!standing_since_ms_) standing_since_ms_ = now_ms;
    const bool standing = standing_since_ms_ && now_ms - *standing_since_ms_ >= standing_queue_ms;
    // Past what the receivers follow, only for a reliable stream that is held up itself, or for a
    // queue that stands.
    if (queued && (stretch_ < receiver_stretch || reliable_waiting_ || standing))
        congested(now_ms, path.round_trip_us / 1000);
    else clear_ = queue < queue_clear_us;
}

void SendPace::send_failed(int64_t now_ms) { congested(now_ms, 0); }

void SendPace::congested(int64_t now_ms, int64_t round_trip_ms) {
    clear_ = false;
    if (now_ms < hold_until_ms_) return;
    stretch_ = std::min(stretch_ * 2.0f, max_stretch);
    // The packets already under way still meet the queue; the stretched pace shows after a
    // round trip and one of its own intervals.
    hold_until_ms_ = now_ms + std::max<int64_t>(round_trip_ms, 0) + 2 * interval_ms_;
}

bool SendPace::ready(int64_t now_ms) {
    // More than an interval ahead, or a packet sent in the future, only when the clock went
    // back: not waited for.
    if (next_ms_ - now_ms > interval_ms_) next_ms_ = now_ms;
    last_sent_ms_ = std::min(last_sent_ms_, now_ms);
    return now_ms >= next_ms_ && (!reliable_waiting_ || now_ms - last_sent_ms_ >= longest_gap_ms);
}

float SendPace::share(int64_t base_interval_ms, float least_stretch) const {
    const float stretch = std::max(stretch_, least_stretch);
    if (base_interval_ms <= 0) return 1.0f / stretch;
    return 1.0f / std::min(stretch, float(longest_gap_ms) / float(base_interval_ms));
}

void SendPace::sent(int64_t now_ms, int64_t base_interval_ms) {
    // Beyond what the receivers interpolate over the packets are seconds apart: the stretch
    // halves per packet there, so that a cleared link is served again within seconds.
    if (clear_ && now_ms >= hold_until_ms_)
        stretch_ = std::max(1.0f, stretch_ > receiver_stretch ? stretch_ / 2.0f : stretch_ * (15.0f / 16.0f));
    interval_ms_ = std::min(int64_t(float(std::max<int64_t>(base_interval_ms, 0)) * stretch_), longest_gap_ms);
    last_sent_ms_ = now_ms;
    // The phase is kept, so that the mean spacing is the interval even though the transport's
    // sends fall between; a stall is not caught up with a burst.
    next_ms_ = std::max(next_ms_ + interval_ms_, now_ms + interval_ms_ / 2);
}

size_t PeerPaces::plan(const std::set<Connection>& peers, const PathMonitor* paths, int64_t now, int64_t interval_ms) {
    due_.clear();
    paced_ = paths != nullptr;
    float packets_per_send = 0.0f;
    if (paths) read_paths(peers, *paths, now);
    for (const Connection& peer : peers) {
        Peer& state = peers_[peer];
        if (paths) {
            if (state.path_known) state.pace.observe(state.path, now);
            packets_per_send += state.pace.share(interval_ms, uplink_.stretch());
            if (!state.pace.ready(now)) continue;
            if (!state.served) {
                state.joined_ms = std::min(state.joined_ms.value_or(now), now);
                if (state.path_known && now - *state.joined_ms < newcomer_wait_ms &&
                    state.path.unacknowledged_bytes > kPacketBytes)
                    continue;
            }
        }
        due_.push_back({&peer, &state});
    }
    if (!due_.empty())
        std::rotate(due_.begin(), due_.begin() + std::ptrdiff_t(first_offset_++ % due_.size()), due_.end());
    if (!paths) return due_.size();
    std::stable_sort(due_.begin(), due_.end(), [](const Due& a, const Due& b) {
        const SendPace &x = a.state->pace, &y = b.state->pace;
        return std::pair(x.due_ms(), x.last_sent_ms()) < std::pair(y.due_ms(), y.last_sent_ms());
    });
    // The packets of one send are as many as the peers' paces ask for on average, each peer's the
    // narrower of its own link and the uplink (one more may go, owed by the next send): the uplink's
    // queue is answered once for all, and peers due at the same send go over a few sends instead of
    // in one burst.
    credit_ = std::min(credit_ + packets_per_send, packets_per_send + 1.0f);
    if (uplink_.ready(now)) uplink_.sent(now, interval_ms);
    return due_.size();
}

bool PeerPaces::go(size_t i, int64_t now, int64_t interval_ms) {
    if (!paced_) return true;
    if (credit_ <= 0.0f) return false;
    due_[i].state->pace.sent(now, interval_ms);
    return true;
}

void PeerPaces::carried(size_t i) {
    Peer& state = *due_[i].state;
    if (paced_) credit_ -= 1.0f;
    state.served = true;
}

void PeerPaces::failed(size_t i, int64_t now) {
    if (paced_) due_[i].state->pace.send_failed(now);
}

float PeerPaces::stretch(const Connection& peer) const {
    auto it = peers_.find(peer);
    return it == peers_.end() ? 1.0f : it->second.pace.stretch();
}

void PeerPaces::read_paths(const std::set<Connection>& peers, const PathMonitor& paths, int64_t now) {
    int64_t uplink_us = std::numeric_limits<int64_t>::max(), lowest_us = uplink_us, smoothed_us = uplink_us;
    uint64_t unsent = std::numeric_limits<uint64_t>::max();
    bool measured = false;
    for (const Connection& peer : peers) {
        Peer& state = peers_[peer];
        state.path_known = paths.path_to(peer, state.path);
        const bool behind = state.clear_round_trip_us && state.path.min_round_trip_us > *state.clear_round_trip_us;
        if (!state.path_known || !state.settled || behind) continue;
        uplink_us = std::min(uplink_us, SendPace::queue_us(state.path));
        smoothed_us = std::min(smoothed_us, state.path.round_trip_us - state.path.min_round_trip_us);
        lowest_us = std::min(lowest_us, state.path.min_round_trip_us);
        unsent = std::min(unsent, state.path.unsent_bytes);
        measured = true;
    }
    if (!measured) uplink_us = 0, lowest_us = 0, unsent = 0, smoothed_us = 0;
    uplink_us = std::max<int64_t>(uplink_us, 0);
    smoothed_us = std::max<int64_t>(smoothed_us, 0);
    for (const Connection& peer : peers) {
        Peer& state = peers_[peer];
        if (!state.path_known) continue;
        PathReport& path = state.path;
        if (!state.settled && measured && uplink_us > SendPace::queue_clear_us &&
            4 * (path.min_round_trip_us - lowest_us) >= 3 * uplink_us)
            state.clear_round_trip_us = std::max<int64_t>(0, path.min_round_trip_us - uplink_us);
        state.settled = true;
        if (state.clear_round_trip_us)
            path.min_round_trip_us = std::min(path.min_round_trip_us, *state.clear_round_trip_us);
        path.min_round_trip_us += smoothed_us;
        path.unacknowledged_us = 0;
    }
    uplink_.observe(PathReport{lowest_us + uplink_us, lowest_us, unsent}, now);
}
