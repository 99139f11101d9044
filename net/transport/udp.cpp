/*
 * Sends packets as datagrams to the set of peers and files each datagram received under its
 * sender. send_sync takes one of three routes: a short packet goes straight to every peer, a long
 * sync packet goes as several parts of whole records, and with refresh_sends or path_monitor set
 * each peer that is due gets a packet of its own. served_peers_ and sync_sent_ record which peers
 * each sync packet served, and take_served hands them out once. receive drains the non-blocking
 * socket, up to max_packets_per_receive datagrams a call.
 */
#include "net/transport/udp.h"

#include <cstring>
#include <string>
#include <utility>

#include "engine/core/logger.h"

// datagram_ is as large as the largest datagram, so a receive never cuts one short, and the
// non-blocking socket lets receive stop as soon as nothing waits.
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
    // The peer's sent records and pace go with it, so a peer added again starts as a new one.
    peers_.erase(peer);
    peer_sent_.erase(peer);
    paces_.forget(peer);
    forget_peer(peer);
}

float Udp::peer_stretch(const Connection& peer) const { return paces_.stretch(peer); }

bool Udp::send(const ByteBuffer& packet) { return send_sync(packet, ChangeKeys()); }

bool Udp::take_served(std::vector<Connection>& out) {
    out.clear();
    out.swap(served_peers_);
    // Hands over the served peers and clears sync_sent_, so a second call with no send in between
    // returns false with out empty.
    return std::exchange(sync_sent_, false);
}

bool Udp::send_sync(const ByteBuffer& packet, const ChangeKeys& keys) {
    const bool per_peer = refresh_sends != 0 || path_monitor;
    const bool sync = is_well_formed_sync_packet(packet);
    served_peers_.clear();
    sync_sent_ = true;
    // On the per-peer route, send_per_peer appends only the peers it serves; on every other route
    // each peer counts as served.
    if (!(per_peer && sync)) served_peers_.assign(peers_.begin(), peers_.end());
    if (!per_peer && packet.size() <= kPacketBytes) return send_to_peers(packet.data(), packet.size(), nullptr);
    return per_peer && sync ? send_per_peer(packet, keys) : send_whole(packet, sync, nullptr);
}

bool Udp::send_whole(const ByteBuffer& packet, bool sync, const Connection* only) {
    // A packet that is not a sync packet is never split; when it is longer than a datagram,
    // send_to_peers refuses it.
    if (packet.size() <= kPacketBytes || !sync) return send_to_peers(packet.data(), packet.size(), only);
    bool all_sent = true;
    for (const ByteBuffer& part : split_sync_packet(packet, kPacketBytes))
        all_sent = send_to_peers(part.data(), part.size(), only) && all_sent;
    return all_sent;
}

bool Udp::send_per_peer(const ByteBuffer& packet, const ChangeKeys& keys) {
    const int64_t now = now_ms();
    bool all_sent = true;
    for (size_t i = 0, due = paces_.plan(peers_, path_monitor, now, send_interval_ms); i < due; ++i) {
        // The loop stops at the first peer that go turns down, and the peers after it get nothing
        // from this packet.
        if (!paces_.go(i, now, send_interval_ms)) break;
        const Connection& peer = paces_.due(i);
        served_peers_.push_back(peer);
        const ByteBuffer* out = &packet;
        if (refresh_sends != 0) {
            peer_sent_[peer].pick(packet, keys, refresh_sends, picked_);
            out = &picked_;
        }
        // Nothing changed for this peer: no packet, as for a map with nothing to write.
        if (out->size() <= sync_header_size) continue;
        paces_.carried(i);
        if (!send_whole(*out, true, &peer)) {
            all_sent = false;
            paces_.failed(i, now);
        }
    }
    return all_sent;
}

bool Udp::send_to_peers(const uint8_t* data, size_t size, const Connection* only) {
    // The warning is logged only the first time, because reported_oversize_ is never reset.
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
        // A limit of 0 drains the socket completely; with a limit of 8, a ninth datagram waits for
        // the next call.
        if (max_packets_per_receive != 0 && ++taken >= max_packets_per_receive) break;
    }
}
