#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "net/sync/protocol.h"
#include "net/transport/connection.h"

// One packet's worth, the unit of every byte rule of the transport: a datagram or a segment carries
// no more, so that each fits one IP packet of any path (a datagram split into fragments is lost when
// any fragment is; a segment larger than a shaped path's burst is lost for good, and the stream behind
// it with it), and a reliable stream with no more than this waiting counts as clear: the state waits
// behind the bytes it has not sent (SendPace), a joiner's first state and its next map tile behind
// the bytes it has not acknowledged.
constexpr size_t kPacketBytes = 1200;

// What the reliable connection to a peer tells of the path under it.
struct PathReport {
    // The smoothed round trip and the lowest one seen on the connection, in microseconds.
    int64_t round_trip_us = 0;
    int64_t min_round_trip_us = 0;
    // Bytes written for the peer that have not gone out yet: the socket's and our own queue.
    uint64_t unsent_bytes = 0;
    // How long the newest bytes sent have waited for their acknowledgement (0 when everything
    // sent is acknowledged): a queue shows here at once, where the smoothed round trip follows
    // it only over several samples.
    int64_t unacknowledged_us = 0;
    // How long a lost segment waits to be sent again.
    int64_t retransmit_timeout_us = 0;
    // Bytes written for the peer that it has not acknowledged yet, our own queue's included.
    uint64_t unacknowledged_bytes = 0;
};

// Answers what the path to a peer looks like now; false when it knows nothing of that peer.
class PathMonitor {
public:
    virtual ~PathMonitor() = default;
    virtual bool path_to(const Connection& peer, PathReport& out) const = 0;
};

// How often state packets go to one peer. A path that shows a queue (its round trip, or the
// wait for an acknowledgement, well above the lowest round trip seen) or data that cannot get out
// stretches the interval between packets to twice, at most once per round trip so that one queue
// is answered once; a clear path shortens it by a sixteenth per packet (by half beyond
// receiver_stretch), back to the transport's own interval. The state then leaves room for the
// reliable stream on the same link instead of starving it, and while the reliable stream to the
// peer has more than a packet's worth waiting, the peer's state waits. However stretched and
// however long its reliable stream holds it up, a peer waits no more than longest_gap_ms for its
// next packet: thinned evenly, every peer still sees the match move.
class SendPace {
public:
    // The queue the path shows: its round trip, or the wait for an acknowledgement, beyond the
    // lowest round trip seen.
    static int64_t queue_us(const PathReport& path);
    // The stretch goes past what a receiver's interpolation follows (receiver_stretch; the
    // receiver then holds the newest state until the next packet) while the reliable stream has
    // bytes waiting or a queue stands; the interval it gives goes no further than longest_gap_ms.
    static constexpr float max_stretch = 48.0f;
    // Short enough that a peer whose packet is lost on a full queue, the next one meeting a
    // longer queue, still goes less than two seconds without state.
    static constexpr int64_t longest_gap_ms = 750;
    static constexpr float receiver_stretch = float(Protocol::max_update_spacing_intervals);
    // A queue of more than this on the round trip is congestion; below the clear mark the
    // path is clear; in between the pace holds.
    static constexpr int64_t queue_limit_us = 100'000;
    static constexpr int64_t queue_clear_us = 50'000;
    // A queue of more than standing_queue_us for standing_queue_ms stands: the state's own
    // packets keep it up as much as anything, and a full queue drops them whole, so the stretch
    // goes past receiver_stretch.
    static constexpr int64_t standing_queue_us = 300'000;
    static constexpr int64_t standing_queue_ms = 2000;
    // Unsent bytes beyond this: the reliable stream is not getting through.
    static constexpr uint64_t unsent_limit = 16 * 1024;

    void observe(const PathReport& path, int64_t now_ms);
    // A packet for the peer could not be handed to the network: the path is full.
    void send_failed(int64_t now_ms);
    // True when a packet is due to the peer now: its time has come and its reliable stream has
    // nothing waiting, or the last packet went longest_gap_ms ago.
    bool ready(int64_t now_ms);
    // When the next packet became or becomes due; the peer served first is the one waiting longest.
    int64_t due_ms() const { return next_ms_; }
    // When the last packet went: of peers due at the same time, the one with the oldest goes first.
    int64_t last_sent_ms() const { return last_sent_ms_; }
    // A packet goes to the peer now, at a send of the transport whose interval is
    // base_interval_ms; the next one is scheduled.
    void sent(int64_t now_ms, int64_t base_interval_ms);

    float stretch() const { return stretch_; }
    // The packets the peer takes per send of a transport whose interval is base_interval_ms, its
    // stretch taken as least_stretch at least.
    float share(int64_t base_interval_ms, float least_stretch) const;

private:
    void congested(int64_t now_ms, int64_t round_trip_ms);

    float stretch_ = 1.0f;
    int64_t interval_ms_ = 0;
    int64_t next_ms_ = 0;
    int64_t last_sent_ms_ = 0;
    // No second reaction before the first one can show.
    int64_t hold_until_ms_ = 0;
    bool clear_ = true;
    bool reliable_waiting_ = false;
    // Since when the path has shown a queue beyond standing_queue_us without a break.
    std::optional<int64_t> standing_since_ms_;
};

// Which peers get a state packet at a send, and in what order: each peer paced by what its own path
// shows, and the server's uplink, which every packet crosses, one budget they all share. A queue that
// every path shows at once is the uplink's: the least queue of the peers measured on it. The uplink's
// pace answers that queue once for all peers alike; each peer's own pace answers only what its path
// shows beyond it, its own link's queue, and thins that peer alone. The budget of a send is as many
// packets as the peers take on average, each at the narrower of its own pace and the uplink's, spent
// on the peers that waited longest: behind a thin uplink every peer gets the same share, where paces
// of their own, each answering the same queue at its own moments, drifted apart until some peers got
// ten times the packets of others.
class PeerPaces {
public:
    // A newcomer's first packet waits, this long at most, until its reliable stream has delivered all
    // but a packet's worth: records of objects the peer has not been told of yet are lost on it, and a
    // joiner's first state, the whole world, then does not go into the link together with what its
    // stream just took (the objects and, for a spectator, the match).
    static constexpr int64_t newcomer_wait_ms = 2000;

    // Reads every peer's path from paths and plans this send: the peers whose packets are due, put in
    // the order of their due times, and of their last packets among those due together, the list
    // turned by one more place at every send first: when the link takes only the first datagrams, no
    // peer is first every time, and the one that waited longest goes first. Without paths every peer
    // is due, in turn. Answers how many are due.
    size_t plan(const std::set<Connection>& peers, const PathMonitor* paths, int64_t now, int64_t interval_ms);
    const Connection& due(size_t i) const { return *due_[i].peer; }
    // The i-th peer due may have its packet now (its pace then counts it sent): false once this send's
    // budget is spent, and for every peer behind it.
    bool go(size_t i, int64_t now, int64_t interval_ms);
    // The packet that went to the i-th peer due carried records: it is taken from the budget.
    void carried(size_t i);
    // It could not be handed to the network: that peer's path is full.
    void failed(size_t i, int64_t now);
    void forget(const Connection& peer) { peers_.erase(peer); }
    // How far the interval of the packets to a peer is stretched now by its own path; 1 for a peer
    // not paced.
    float stretch(const Connection& peer) const;

private:
    struct Peer {
        SendPace pace;
        PathReport path;
        bool path_known = false;
        // Its path has been read at an earlier send (see read_paths).
        bool settled = false;
        // A packet with records has gone to it.
        bool served = false;
        // When it was first looked at (see newcomer_wait_ms).
        std::optional<int64_t> joined_ms;
        // Its lowest round trip on a clear uplink, when its connection was measured behind the
        // uplink's queue (see read_paths).
        std::optional<int64_t> clear_round_trip_us;
    };
    struct Due {
        const Connection* peer;
        Peer* state;
    };

    // Every peer's path, and the uplink's queue on it, which the uplink's pace observes. Each peer's
    // pace sees its own link's queue alone: its smoothed round trip beyond the least smoothed queue of
    // the paths. Not the wait for an acknowledgement, which goes with each stream's own traffic (a
    // player's stream carries its events, a spectator's little): behind one uplink it scattered by up
    // to 150 ms between the paths, and each peer's pace read its scatter as a queue of its own. A
    // newcomer whose connection was made while the uplink's queue stood took it for its lowest round
    // trip, which is then above the others' lowest by most of that queue: its lowest round trip is read
    // that much lower (until the system's own lowest one falls below, once the queue drained), and it
    // does not count in the uplink's queue.
    void read_paths(const std::set<Connection>& peers, const PathMonitor& paths, int64_t now);

    std::map<Connection, Peer> peers_;
    std::vector<Due> due_;
    bool paced_ = false;
    SendPace uplink_;
    // The budget: packets that paced peers may still be sent, topped up at every send.
    float credit_ = 0.0f;
    // Moves the peer that is looked at first on by one at every send.
    size_t first_offset_ = 0;
};
