#include "net/transport/tcp_server.h"

#include "engine/core/logger.h"
#include "platform/clock.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

// What the server's own closing of a client says it did.
constexpr const char* closing_verb = "Closed";

}  // namespace

// Marks a walk over the client table; the outermost one removes the clients found gone.
class TcpServer::Walk {
public:
    explicit Walk(TcpServer& server) : server_(server) { ++server_.walk_depth_; }
    ~Walk() {
        if (--server_.walk_depth_ == 0) server_.remove_dropped();
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

private:
    TcpServer& server_;
};

unsigned int FreeIds::lowest_from(unsigned int from) const {
    const auto it = below_end_.lower_bound(from);
    return it != below_end_.end() ? *it : std::max(from, end_);
}

void FreeIds::take(unsigned int id) {
    if (id < end_) {
        below_end_.erase(id);
        return;
    }
    for (; end_ < id; ++end_) below_end_.insert(end_);
    end_ = id + 1;
}

void FreeIds::give_back(unsigned int id) {
    if (id >= end_) return;
    if (id + 1 != end_) {
        below_end_.insert(id);
        return;
    }
    // The free ids at the top join the open end, so the set holds only the gaps.
    end_ = id;
    while (!below_end_.empty() && *below_end_.rbegin() + 1 == end_) {
        below_end_.erase(std::prev(below_end_.end()));
        --end_;
    }
}

TcpServer::TcpServer() : pending(std::make_unique<TcpLink>()), handshake_poll_(::epoll_create1(EPOLL_CLOEXEC)) {
    listener.setBlocking(false);
}

TcpServer::~TcpServer() {
    listener.close();
    for (auto& [key, h] : handshakes) h.link->disconnect();
    handshakes.clear();
    if (handshake_poll_ >= 0) ::close(handshake_poll_);
    disconnect_all();
}

std::string ListenSocket::listen_reusing(unsigned short port) {
    close();
    create();
    const int on = 1;
    ::setsockopt(getHandle(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    if (::bind(getHandle(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(getHandle(), SOMAXCONN) != 0) {
        const std::string words = std::strerror(errno);
        close();
        return words;
    }
    return std::string();
}

std::string listen_failure_at(unsigned short port) { return ListenSocket().listen_reusing(port); }

std::string listen_failure_text(unsigned short port, const std::string& why) {
    return "port " + std::to_string(port) + " cannot be listened on: " + why;
}

bool TcpServer::listen_start(unsigned short port, unsigned int client_count) {
    listen_failure_ = listener.listen_reusing(port);
    if (!listen_failure_.empty()) {
        print_net_line("TcpError! listen_start on port " + std::to_string(port) + " failed.");
        return false;
    }
    // The longest segment on the clients' connections, both ways (loopback allows 64 KiB): inherited
    // by the connections accepted, and announced to the clients in the handshake.
    const int segment = int(kPacketBytes);
    ::setsockopt(listener.getHandle(), IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
    max_clients = 0;
    blocking_accept = true;
    while (clients.size() < client_count && !wait_cancelled()) accept_client();
    blocking_accept = false;
    return clients.size() >= client_count;
}

void TcpServer::accept_client() {
    if (max_clients != 0 && clients.size() >= max_clients) return;
    // Without a listening socket a blocking wait would never end.
    if (listener.getLocalPort() == 0) return;
    if (!blocking_accept) {
        advance_handshakes();
        start_handshakes();
        show_stayed_lines();
        return;
    }
    // Clients already connected keep being served while the server waits; a departure seen by
    // the receive may cancel the wait. A short sleep per turn keeps the wait from spinning a
    // core for minutes.
    const uint64_t wanted = registrations_ + 1;
    while (!wait_cancelled()) {
        receive();
        flush_clients();
        advance_handshakes();
        show_stayed_lines();
        if (registrations_ >= wanted) break;
        start_handshakes();
        platform::sleep_ms(1);
    }
}

void TcpServer::start_handshakes() {
    for (unsigned int taken = 0; taken < std::max(max_accepts_per_call, 1u); ++taken)
        if (!start_handshake()) return;
}

bool TcpServer::start_handshake() {
    if (max_clients != 0 && clients.size() + handshakes.size() >= max_clients) return false;
    if (pending->accept(listener) != sf::Socket::Done) return false;
    pending->max_frame_bytes = max_client_frame_bytes;

    PendingHandshake handshake;
    handshake.id = next_free_id();
    handshake.deadline_ms = handshake.check_ms = now_ms() + handshake_timeout.asMilliseconds();
    handshake.link = std::move(pending);
    pending = std::make_unique<TcpLink>();
    ByteBuffer id_packet;
    id_packet.write_u32_be(handshake.id);
    // A newcomer gone before its id could be sent frees its place; the next one is taken.
    if (handshake.link->send(id_packet) != sf::Socket::Done) {
        handshake.link->disconnect();
        return true;
    }
    const uint64_t key = next_handshake_key_++;
    // An id the socket did not take at once goes out when it can.
    epoll_event watch{};
    watch.events = EPOLLIN | EPOLLRDHUP | (handshake.link->queued_bytes() ? EPOLLOUT : 0u);
    watch.data.u64 = key;
    if (handshake_poll_ >= 0) ::epoll_ctl(handshake_poll_, EPOLL_CTL_ADD, handshake.link->handle(), &watch);
    free_ids_.take(handshake.id);
    handshake_checks_.emplace(handshake.check_ms, key);
    handshakes.emplace(key, std::move(handshake));
    return true;
}

std::string TcpServer::left_text(const TcpLink& link) {
    return link.failure().empty() ? "left" : "left (" + link.failure() + ")";
}

int64_t TcpServer::echo_allowance_ms(TcpLink& link) {
    // The id and its echo cross the path once each way, and a path that queues seconds (a thin
    // uplink in use) would otherwise turn every newcomer away however patient it is. On such a
    // path the queue also drops now and then: the id or the echo may have to be sent again.
    PathReport path;
    if (!link.read_path() || !link.path(path)) return 0;
    return std::clamp<int64_t>((2 * path.round_trip_us + path.retransmit_timeout_us) / 1000, 0, max_echo_allowance_ms);
}

std::vector<uint64_t> TcpServer::ready_handshakes() {
    std::vector<uint64_t> keys;
    if (handshake_poll_ < 0) {
        for (const auto& [key, h] : handshakes) keys.push_back(key);
        return keys;
    }
    // Those the socket still reports on stay reported: beyond this many, the next pass takes them.
    epoll_event events[1024];
    const int got = handshakes.empty() ? 0 : ::epoll_wait(handshake_poll_, events, int(std::size(events)), 0);
    for (int i = 0; i < got; ++i) keys.push_back(events[i].data.u64);
    // In the order they came, as their ids were offered.
    std::sort(keys.begin(), keys.end());
    return keys;
}

void TcpServer::advance_handshakes() {
    const int64_t now = now_ms();
    for (uint64_t key : ready_handshakes())
        if (advance_handshake(key, now, false)) end_handshake(key);
    while (!handshake_checks_.empty() && handshake_checks_.begin()->first <= now) {
        const uint64_t key = handshake_checks_.begin()->second;
        handshake_checks_.erase(handshake_checks_.begin());
        if (advance_handshake(key, now, true)) end_handshake(key);
        else handshake_checks_.emplace(handshakes.at(key).check_ms, key);
    }
}

void TcpServer::end_handshake(uint64_t key) {
    const auto it = handshakes.find(key);
    if (it == handshakes.end()) return;
    handshake_checks_.erase({it->second.check_ms, key});
    handshakes.erase(it);
}

bool TcpServer::advance_handshake(uint64_t key, int64_t now, bool out_of_time) {
    const auto found = handshakes.find(key);
    if (found == handshakes.end()) return false;
    PendingHandshake& h = found->second;
    TcpLink& link = *h.link;
    enum { Waiting, Echoed, Failed } state = Waiting;
    std::string why;
    const bool had_queued = link.queued_bytes() != 0;
    const sf::Socket::Status sent = link.flush();
    if (sent == sf::Socket::Disconnected || sent == sf::Socket::Error) {
        state = Failed;
        why = left_text(link);
    } else {
        ByteBuffer echo;
        uint32_t echoed = 0;
        const sf::Socket::Status got = out_of_time ? sf::Socket::NotReady : link.receive(echo);
        if (got == sf::Socket::Done) {
            state = echo.size() == 4 && echo.read_u32_be(echoed) && echoed == h.id ? Echoed : Failed;
            why = "answered with something else than its id";
        } else if (got != sf::Socket::NotReady) {
            state = Failed;
            why = link.frame_refused() ? "sent an oversized frame" : left_text(link);
        } else if (out_of_time) {
            // The path's allowance is asked for only once the plain time-out is over.
            h.check_ms = h.deadline_ms + echo_allowance_ms(link);
            if (now >= h.check_ms) {
                state = Failed;
                why = "did not echo its id in time";
            }
        }
    }
    if (state == Waiting) {
        if (had_queued && link.queued_bytes() == 0 && handshake_poll_ >= 0) {
            epoll_event watch{};
            watch.events = EPOLLIN | EPOLLRDHUP;
            watch.data.u64 = key;
            ::epoll_ctl(handshake_poll_, EPOLL_CTL_MOD, link.handle(), &watch);
        }
        return false;
    }
    const unsigned int id = h.id;
    std::unique_ptr<TcpLink> done = std::move(h.link);
    // Out of the poll set before the socket closes and its number is used again.
    if (handshake_poll_ >= 0) ::epoll_ctl(handshake_poll_, EPOLL_CTL_DEL, done->handle(), nullptr);
    if (state == Echoed) {
        register_client(id, std::move(done));
        return true;
    }
    // The id is free again for the next newcomer. Newcomers are new connections each, so their
    // lines are counted against their address.
    log_peer_message(
        address_text(done->remote().address), LogLevel::Warning,
        "Closed the newcomer " + done->remote().to_string() + " offered id " + std::to_string(id) + ": it " + why + ".",
        log_class_name_of(*this));
    done->disconnect();
    free_ids_.give_back(id);
    return true;
}

void TcpServer::register_client(unsigned int id, std::unique_ptr<TcpLink> link) {
    ++registrations_;
    ConnectedClient& client = clients[id];
    client.last_receive_ms = client.last_pong_ms = client.registered_ms = now_ms();
    client.latency_ms = 0;
    client.dropped = false;
    client.link = std::move(link);
    client.link->took_bytes();  // the id's echo
    client.link->one_write_per_pass = one_write_per_pass;

    const Connection remote = client.link->remote();
    // A flood from one address is limited as that address's; a player that stays shows even so.
    client.line_left_out = !print_peer_line(address_text(remote.address),
                                            "New client (" + std::to_string(id) + ") connected: " + remote.to_string());
    if (client.line_left_out) lines_due_.emplace_back(client.registered_ms + stayed_ms, id);
    if (on_connect.is_valid()) on_connect(this, id, client.link->local_port(), remote);
    if (clients.size() == max_clients && on_full.is_valid()) on_full(this);
}

void TcpServer::mark_dropped(unsigned int id, ConnectedClient& client, const std::string& verb,
                             const std::string& cause) {
    if (client.dropped) return;
    client.dropped = true;
    const std::string remote = client.link ? client.link->remote().to_string() : "gone";
    client.drop_line = verb + " client " + std::to_string(id) + " (" + remote + "): " + cause;
    client.dropped_for_peer = verb != closing_verb;
    dropped_ids_.insert(id);
}

void TcpServer::mark_lost(unsigned int id, ConnectedClient& client) {
    const std::string failure = client.link ? client.link->failure() : "";
    mark_dropped(id, client, "Lost", failure.empty() ? "its connection failed." : failure + ".");
}

bool TcpServer::send_to(unsigned int id, ConnectedClient& client, const ByteBuffer* packet, const ChangeKeys* keys) {
    if (client.dropped || !client.link) return false;
    TcpLink& link = *client.link;
    sf::Socket::Status status = !packet ? link.send_states()
                                : keys  ? link.send_sync(*packet, *keys, !states_when_served)
                                        : link.send(*packet);
    // States that wait for room are not a failure.
    if (status == sf::Socket::NotReady) status = sf::Socket::Done;
    if (status == sf::Socket::Disconnected) mark_lost(id, client);
    if (status == sf::Socket::Done && client.link->queued_bytes() > max_queued_bytes) {
        // A client that does not read would make the queue grow without bound.
        mark_dropped(id, client, "Dropped",
                     std::to_string(client.link->queued_bytes()) + " bytes wait to be sent to it, more than " +
                         std::to_string(max_queued_bytes) + ".");
        return false;
    }
    return status == sf::Socket::Done;
}

bool TcpServer::send_to_client(unsigned int id, const ByteBuffer& packet) {
    Walk walk(*this);
    auto it = clients.find(id);
    return it != clients.end() && send_to(it->first, it->second, &packet);
}

bool TcpServer::send(const ByteBuffer& packet) { return send_to_every_client(packet, nullptr); }

bool TcpServer::send_sync(const ByteBuffer& packet, const ChangeKeys& keys) {
    return send_to_every_client(packet, is_well_formed_sync_packet(packet) ? &keys : nullptr);
}

bool TcpServer::send_states(const std::vector<Connection>* peers) {
    Walk walk(*this);
    bool all_sent = true;
    for (auto& [id, client] : clients) {
        if (client.dropped || !client.link || !client.link->holds_states()) continue;
        if (peers && std::find(peers->begin(), peers->end(), client.link->remote()) == peers->end()) continue;
        if (!send_to(id, client, nullptr)) all_sent = false;
    }
    return all_sent;
}

bool TcpServer::send_to_every_client(const ByteBuffer& packet, const ChangeKeys* keys) {
    Walk walk(*this);
    bool all_sent = true;
    for (auto& [id, client] : clients) {
        if (client.dropped) continue;
        if (!send_to(id, client, &packet, keys)) all_sent = false;
    }
    return all_sent;
}

void TcpServer::receive() {
    ++passes_;
    {
        Walk walk(*this);
        for (auto& [id, client] : clients) {
            if (client.dropped) continue;
            TcpLink& link = *client.link;
            if (!link.one_write_per_pass && link.flush() == sf::Socket::Disconnected) {
                mark_lost(id, client);
                continue;
            }
            uint32_t taken = 0;
            sf::Socket::Status status;
            ByteBuffer packet;
            while ((status = link.receive(packet)) == sf::Socket::Done) {
                // A ping is answered to this client only.
                std::optional<ByteBuffer> pong;
                if (take_ping(packet, pong)) {
                    if (pong) send_to(id, client, &*pong);
                } else if (!handle_pong(packet, client.last_pong_ms, client.latency_ms)) {
                    if (on_frame) on_frame(id, link.remote(), packet);
                    else file_packet(link.remote(), std::move(packet));
                }
                packet = ByteBuffer();
                if (client.dropped) break;
                if (max_packets_per_receive != 0 && ++taken >= max_packets_per_receive) break;
            }
            // Whatever arrives shows the client there, a part of a long frame too, though our
            // ping may still be queued behind the stream to it on a congested link.
            if (link.took_bytes()) client.last_receive_ms = now_ms();
            if (client.dropped) continue;
            if (link.frame_refused()) {
                // Nothing behind an unframeable length can be read as packets any more.
                mark_dropped(id, client, "Dropped",
                             "it sent a frame longer than " + std::to_string(link.max_frame_bytes) + " bytes.");
                continue;
            }
            if (status == sf::Socket::Disconnected) {
                mark_lost(id, client);
            } else if (timeout_ms != 0 && now_ms() - client.last_receive_ms >= timeout_ms) {
                mark_dropped(
                    id, client, "Dropped",
                    "nothing came back from it for " + std::to_string(now_ms() - client.last_receive_ms) + " ms.");
            } else if (timeout_ms != 0 && now_ms() - client.last_pong_ms >= timeout_ms * unanswered_ping_timeouts) {
                mark_dropped(id, client, "Dropped",
                             "it answered no ping for " + std::to_string(now_ms() - client.last_pong_ms) + " ms.");
            }
        }
    }
    keep_alive();
}

void TcpServer::flush_clients() {
    Walk walk(*this);
    for (auto& [id, client] : clients)
        if (!client.dropped && client.link && client.link->flush() == sf::Socket::Disconnected) mark_lost(id, client);
}

void TcpServer::keep_alive() {
    if (std::optional<ByteBuffer> ping = due_keep_alive()) send(*ping);
}

void TcpServer::disconnect_client(unsigned int id, ConnectedClient& client) {
    TcpLink& link = *client.link;
    const Connection remote = link.remote();
    // Before the hook, which may forget the peer's counts of lines. The server's own closing (its
    // destructor among them, when a test's clock may be gone) is no peer's doing, and its lines
    // are the players'. A client that came and went counts against its address, one that stayed
    // against itself.
    const bool player = !client.dropped_for_peer || stayed(client);
    if (client.dropped_for_peer)
        log_peer_message(player ? remote.to_string() : address_text(remote.address), LogLevel::Warning,
                         client.drop_line, log_class_name_of(*this));
    else log_message(LogLevel::Warning, client.drop_line, log_class_name_of(*this));
    if (on_disconnect.is_valid()) on_disconnect(this, id, link.local_port(), remote);
    link.disconnect();
    free_ids_.give_back(id);
    forget_peer(remote);
    const std::string line = "Client (" + std::to_string(id) + ") disconnected: " + remote.to_string();
    if (player) print_stayed_peer_line(address_text(remote.address), line);
    else print_peer_line(address_text(remote.address), line);
}

void TcpServer::show_stayed_lines() {
    const int64_t now = now_ms();
    while (!lines_due_.empty() && lines_due_.front().first <= now) {
        const unsigned int id = lines_due_.front().second;
        lines_due_.pop_front();
        auto it = clients.find(id);
        // The id may have gone to a later client meanwhile, with a line of its own.
        if (it == clients.end() || it->second.dropped || !it->second.line_left_out || !stayed(it->second)) continue;
        it->second.line_left_out = false;
        const Connection remote = it->second.link->remote();
        print_stayed_peer_line(address_text(remote.address),
                               "New client (" + std::to_string(id) + ") connected: " + remote.to_string());
    }
}

void TcpServer::remove_dropped() {
    // Hooks run from here may walk the table again; their walks leave the removal to this loop.
    if (removing_) return;
    removing_ = true;
    while (!dropped_ids_.empty()) {
        const unsigned int id = *dropped_ids_.begin();
        dropped_ids_.erase(dropped_ids_.begin());
        auto it = clients.find(id);
        if (it == clients.end() || !it->second.link) continue;
        disconnect_client(id, it->second);
        clients.erase(id);
    }
    removing_ = false;
}

void TcpServer::disconnect_all() {
    // Everyone is marked first, so a hook that sends while the others are being closed skips
    // the clients that are on their way out.
    for (auto& [id, client] : clients) mark_dropped(id, client, closing_verb, "the server is closing.");
    // Called from inside a walk: the records must outlive it.
    if (walk_depth_ > 0 || removing_) return;
    ++walk_depth_;
    for (auto& [id, client] : clients)
        if (client.link) disconnect_client(id, client);
    clients.clear();
    dropped_ids_.clear();
    --walk_depth_;
}

std::optional<uint64_t> TcpServer::unacknowledged_bytes(unsigned int id) const {
    auto it = clients.find(id);
    if (it == clients.end() || it->second.dropped || !it->second.link || !it->second.link->read_path(passes_))
        return std::nullopt;
    return it->second.link->unacknowledged_bytes();
}

const ConnectedClient* TcpServer::client(unsigned int id) const {
    auto it = clients.find(id);
    return it == clients.end() ? nullptr : &it->second;
}

bool TcpServer::path_to(const Connection& peer, PathReport& out) const {
    for (const auto& [id, client] : clients)
        if (!client.dropped && client.link && client.link->remote() == peer)
            return client.link->read_path(passes_) && client.link->path(out);
    return false;
}
