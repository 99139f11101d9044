#include "net/transport/udp.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "engine/core/logger.h"

Udp::Udp() : datagram_(sf::UdpSocket::MaxDatagramSize) { socket_.setBlocking(false); }

Udp::~Udp() { socket_.unbind(); }

bool Udp::bind(unsigned short port) {
    if (socket_.bind(port) != sf::Socket::Done) {
        print_net_line("UdpError! bind on port " + std::to_string(port) + " failed.");
        return false;
    }
    return true;
}

void Udp::unbind() { socket_.unbind(); }

void Udp::add_peer(const Connection& peer) { peers_.insert(peer); }

void Udp::remove_peer(const Connection& peer) {
    peers_.erase(peer);
    peer_states_.erase(peer);
    forget_peer(peer);
}

float Udp::peer_stretch(const Connection& peer) const {
    auto it = peer_states_.find(peer);
    return it == peer_states_.end() ? 1.0f : it->second.pace.stretch();
}

bool Udp::send(const ByteBuffer& packet) { return send_sync(packet, ChangeKeys()); }

bool Udp::take_served(std::vector<Connection>& out) {
    out.clear();
    out.swap(served_peers_);
    return std::exchange(sync_sent_, false);
}

bool Udp::send_sync(const ByteBuffer& packet, const ChangeKeys& keys) {
    const bool per_peer = refresh_sends != 0 || path_monitor;
    const bool sync = is_well_formed_sync_packet(packet);
    served_peers_.clear();
    sync_sent_ = true;
    if (!(per_peer && sync)) served_peers_.assign(peers_.begin(), peers_.end());
    if (!per_peer && packet.size() <= kPacketBytes) return send_to_peers(packet.data(), packet.size(), nullptr);
    return per_peer && sync ? send_per_peer(packet, keys) : send_whole(packet, sync, nullptr);
}

bool Udp::send_whole(const ByteBuffer& packet, bool sync, const Connection* only) {
    if (packet.size() <= kPacketBytes || !sync) return send_to_peers(packet.data(), packet.size(), only);
    bool all_sent = true;
    for (const ByteBuffer& part : split_sync_packet(packet, kPacketBytes))
        all_sent = send_to_peers(part.data(), part.size(), only) && all_sent;
    return all_sent;
}

bool Udp::send_per_peer(const ByteBuffer& packet, const ChangeKeys& keys) {
    const int64_t now = now_ms();
    // The peers that are due, the list turned by one more place at every send and then put in
    // the order of their due times, and of their last packets among those due together: when the
    // link takes only the first datagrams, no peer is first every time, and the one that waited
    // longest goes first.
    due_.clear();
    float packets_per_send = 0.0f;
    if (path_monitor) read_paths();
    for (const Connection& peer : peers_) {
        PeerState& state = peer_states_[peer];
        if (path_monitor) {
            if (state.path_known) state.pace.observe(state.path, now);
            packets_per_send += state.pace.share(send_interval_ms);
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
    if (path_monitor) {
        std::stable_sort(due_.begin(), due_.end(), [](const Due& a, const Due& b) {
            const SendPace &x = a.state->pace, &y = b.state->pace;
            return std::pair(x.due_ms(), x.last_sent_ms()) < std::pair(y.due_ms(), y.last_sent_ms());
        });
        // The packets of one send are as many as the peers' paces ask for on average (one more
        // may go, owed by the next send), so that peers due at the same send after their stretches go
        // over a few sends instead of in one burst.
        send_credit_ = std::min(send_credit_ + packets_per_send, packets_per_send + 1.0f);
    }
    bool all_sent = true;
    for (const Due& due : due_) {
        PeerState& state = *due.state;
        if (path_monitor) {
            // A newcomer's first packet is not taken from the sends' share: the peers already
            // served keep their spacing when others join.
            if (send_credit_ <= 0.0f && state.served) break;
            state.pace.sent(now, send_interval_ms);
        }
        served_peers_.push_back(*due.peer);
        const ByteBuffer* out = &packet;
        if (refresh_sends != 0) {
            state.sent.pick(packet, keys, refresh_sends, picked_);
            out = &picked_;
        }
        // Nothing changed for this peer: no packet, as for a map with nothing to write.
        if (out->size() <= sync_header_size) continue;
        if (path_monitor && state.served) send_credit_ -= 1.0f;
        state.served = true;
        if (!send_whole(*out, true, due.peer)) {
            all_sent = false;
            state.pace.send_failed(now);
        }
    }
    return all_sent;
}

namespace {

template <class T>
T upper_median(std::vector<T>& values) {
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

}  // namespace

void Udp::read_paths() {
    int64_t uplink_us = std::numeric_limits<int64_t>::max(), lowest_us = uplink_us;
    stretches_.clear();
    for (const Connection& peer : peers_) {
        PeerState& state = peer_states_[peer];
        state.path_known = path_monitor->path_to(peer, state.path);
        const bool behind = state.clear_round_trip_us && state.path.min_round_trip_us > *state.clear_round_trip_us;
        if (!state.path_known || !state.settled || behind) continue;
        uplink_us = std::min(uplink_us, SendPace::queue_us(state.path));
        lowest_us = std::min(lowest_us, state.path.min_round_trip_us);
        stretches_.push_back(state.pace.stretch());
    }
    for (const Connection& peer : peers_) {
        PeerState& state = peer_states_[peer];
        if (!state.path_known) continue;
        PathReport& path = state.path;
        if (!state.settled && !stretches_.empty() && uplink_us > SendPace::queue_clear_us) {
            if (4 * (path.min_round_trip_us - lowest_us) >= 3 * uplink_us)
                state.clear_round_trip_us = std::max<int64_t>(0, path.min_round_trip_us - uplink_us);
            if (state.clear_round_trip_us || SendPace::queue_us(path) > SendPace::queue_clear_us)
                state.pace.start_at(upper_median(stretches_));
        }
        state.settled = true;
        if (state.clear_round_trip_us)
            path.min_round_trip_us = std::min(path.min_round_trip_us, *state.clear_round_trip_us);
    }
}

bool Udp::send_to_peers(const uint8_t* data, size_t size, const Connection* only) {
    if (size > sf::UdpSocket::MaxDatagramSize) {
        if (!reported_oversize_)
            log_message(LogLevel::Warning,
                        "Cannot send " + std::to_string(size) + " bytes in one datagram; such packets are dropped",
                        log_class_name_of(*this));
        reported_oversize_ = true;
        return false;
    }
    if (only) return send_datagram(data, size, *only);
    bool all_sent = true;
    for (const Connection& peer : peers_)
        if (!send_datagram(data, size, peer)) all_sent = false;
    return all_sent;
}

bool Udp::send_datagram(const uint8_t* data, size_t size, const Connection& to) {
    return socket_.send(data, size, to.address, to.port) == sf::Socket::Done;
}

void Udp::receive() {
    uint32_t taken = 0;
    for (;;) {
        size_t received = 0;
        sf::IpAddress address;
        unsigned short port = 0;
        if (socket_.receive(datagram_.data(), datagram_.size(), received, address, port) != sf::Socket::Done) break;
        Connection sender(address, port);
        const bool from_peer = peers_.count(sender) != 0;
        if (from_peer) file_packet(sender, ByteBuffer(datagram_.data(), received));
        else if (accept_unknown_senders)
            file_packet(Connection(sf::IpAddress::Broadcast, port), ByteBuffer(datagram_.data(), received));
        if (from_peer || accept_unknown_senders) bytes_received_ += received;
        if (max_packets_per_receive != 0 && ++taken >= max_packets_per_receive) break;
    }
}
