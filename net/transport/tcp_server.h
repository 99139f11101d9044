#pragma once
#include <SFML/Network/TcpListener.hpp>
#include <SFML/System/Time.hpp>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "net/sync/protocol.h"
#include "net/transport/tcp_link.h"

// sf::TcpListener with its descriptor in reach, for the options its connections inherit.
class ListenSocket : public sf::TcpListener {
public:
    using sf::TcpListener::getHandle;
    // Listens on every address at the port as sf::TcpListener::listen does, but asks to reuse the
    // address first: the connections a server just closed keep the port in TIME_WAIT for a
    // minute, and the next server would find it taken. Another listener still refuses it. Empty
    // on success, else the system's words for the failure.
    std::string listen_reusing(unsigned short port);
};

// Whether a server could listen on the port now: empty when it could, else the system's words.
// The port is held only for the call.
std::string listen_failure_at(unsigned short port);
// What the server and its host say of a port it could not listen on, with the system's words.
std::string listen_failure_text(unsigned short port, const std::string& why);

// One accepted client of a TcpServer.
struct ConnectedClient {
    // The accept's time, then that of each receive that found bytes from the client.
    int64_t last_receive_ms = 0;
    // The accept's time, then each pong's: a client that talks but reads nothing is dropped too.
    int64_t last_pong_ms = 0;
    // Half the round trip of the last ping; 0 until the first pong.
    int64_t latency_ms = 0;
    std::unique_ptr<TcpLink> link;
    // Found gone while the client table was being walked; removed once the walk is over.
    bool dropped = false;
    // The line that says why, logged as the client is removed, and whether the client's doing
    // (its own close, its socket's error, what the server dropped it for) caused it.
    std::string drop_line;
    bool dropped_for_peer = false;
    // The registration's time; and whether its "New client" line was left out, to be shown once
    // it has stayed.
    int64_t registered_ms = 0;
    bool line_left_out = false;
};

// A newcomer that was offered its id and has not echoed it yet.
struct PendingHandshake {
    unsigned int id = 0;
    // On the transport's clock; the newcomer is closed when it has not echoed by then.
    int64_t deadline_ms = 0;
    // When its time is looked at next: the deadline, then as long as its path's allowance.
    int64_t check_ms = 0;
    std::unique_ptr<TcpLink> link;
};

// The connection ids not given out, the lowest at or above a bound found in logarithmic time:
// newcomers holding their offered ids by the thousand must not make each next choice slower.
class FreeIds {
public:
    unsigned int lowest_from(unsigned int from) const;
    // The id must be free.
    void take(unsigned int id);
    void give_back(unsigned int id);

private:
    // The free ids below end_; every id from end_ on is free.
    std::set<unsigned int> below_end_;
    unsigned int end_ = 0;
};

// The server's end of the reliable channel: listens on the game port, gives each newcomer the
// lowest free connection id, sends to all clients or to one, reads what each client sends,
// answers and sends pings, and drops clients that disconnect.
//
// A client found gone while the table is being walked (by a receive, a send to all, or by a
// hook that such a walk calls) is only marked; it is disconnected and erased after the
// outermost walk, so no walk ever loses the record it stands on.
//
// The id exchange never blocks: a newcomer is offered its id, and each later accept call takes
// the echoes its sockets report and closes those whose time is up, so the caller's loop keeps
// running while any number of newcomers take their time, and thousands of silent ones cost a
// pass no more than a few. What a client sends is not trusted to be small: a frame longer than the frame limit, or
// an outgoing queue beyond its cap (a client that does not read), drops that client.
class TcpServer : public Tcp, public PathMonitor {
public:
    TcpServer();
    ~TcpServer() override;

    // Listens on the port (0: a free one, see listening_port) and waits, serving the clients
    // already connected, until client_count clients are connected. False when the port cannot
    // be listened on, or when cancel_wait was set before all clients came.
    bool listen_start(unsigned short port, unsigned int client_count);
    // Takes the waiting connections (at most max_accepts_per_call) into the id exchange and
    // advances the exchanges under way, registering each newcomer that echoed its id; in
    // blocking mode it serves the clients and repeats until one more client is registered or
    // cancel_wait is set.
    void accept_client();
    // True once the blocking wait has been told to stop.
    bool wait_cancelled() const { return cancel_wait && cancel_wait->load(); }
    // Sends to every client that is not dropped; false when any send failed.
    bool send(const ByteBuffer& packet) override;
    // A sync packet to every client, each getting the records its connection has not carried yet
    // (see TcpLink::send_sync); the states among them only at send_states when states_when_served.
    bool send_sync(const ByteBuffer& packet, const ChangeKeys& keys) override;
    // The states held for the clients at those addresses (every client when null), each as its
    // connection has room for them (see TcpLink::send_states); false when a send failed.
    bool send_states(const std::vector<Connection>* peers);
    // Sends to the client with the id alone; false when it is not connected or the send failed.
    bool send_to_client(unsigned int id, const ByteBuffer& packet);
    // Reads what every client sent (at most max_packets_per_receive frames each), answers each
    // ping to the client that sent it, and hands every data frame to on_frame with the client it
    // came from (without one, files it in the inbox under the sender's address); then removes
    // the clients found gone and sends the keep-alive.
    void receive() override;
    // The ping to every client.
    void keep_alive() override;

    void disconnect_all();
    // The path under the connection of the client at that address and port, and the bytes the client
    // with the id has not acknowledged. Each client's path is read once a pass at most (a pass begins
    // at receive), when it is first asked for.
    bool path_to(const Connection& peer, PathReport& out) const override;
    std::optional<uint64_t> unacknowledged_bytes(unsigned int id) const;

    unsigned short listening_port() const { return listener.getLocalPort(); }
    // Why the last listen_start could not listen, in the system's words; empty when it could.
    const std::string& listen_failure() const { return listen_failure_; }
    // The clients registered (newcomers still in the id exchange are not).
    size_t client_count() const { return clients.size(); }
    // The registered client with the id, or null.
    const ConnectedClient* client(unsigned int id) const;

    // Takes no newcomer once this many clients are connected or in the id exchange; 0: no limit.
    unsigned int max_clients = 0;
    // Ends a blocking wait when set (the session's quit flag); null: the wait has no way out.
    const std::atomic<bool>* cancel_wait = nullptr;
    // Connections taken from the listener in one accept call: a burst of silent connections is
    // worked off in a few calls, so a real newcomer behind it is not kept waiting for seconds.
    unsigned int max_accepts_per_call = 64;
    // Measured on the transport's clock; the newcomer's connection's round trip, twice, and its
    // retransmission time-out are waited beyond it (up to max_echo_allowance_ms).
    sf::Time handshake_timeout = sf::seconds(1);
    static constexpr int64_t max_echo_allowance_ms = 8000;
    // A client that answered no ping for this many receive time-outs is dropped, however much it
    // sends: far beyond what a congested link delays a pong.
    static constexpr int64_t unanswered_ping_timeouts = 6;
    // A client connected this long is a player, not one of a flood that comes and goes: its
    // lines are limited as its own, and its "New client" line, when a flood's count took it, shows.
    static constexpr int64_t stayed_ms = 2000;
    // Bytes that may wait in one client's outgoing queue; a client beyond it is dropped.
    size_t max_queued_bytes = 8 * 1024 * 1024;
    // Longest frame a client may send; 0 = no limit.
    uint32_t max_client_frame_bytes = 0;
    // Set when the caller writes each client's frames of a pass together, with flush_clients at the
    // end of the pass (see TcpLink::one_write_per_pass); receive then writes nothing itself.
    bool one_write_per_pass = false;
    // Writes what waits for every client; a client found gone is dropped.
    void flush_clients();
    // Set when the caller sends each client's states once its state packet was served (send_states,
    // with the peers Udp::take_served names): a state then never goes ahead of the players'.
    bool states_when_served = false;
    Callback<void, TcpServer*> on_full;
    // A data frame a client sent: its connection id, its address and the packet.
    std::function<void(unsigned int client, const Connection& remote, ByteBuffer& packet)> on_frame;

private:
    class Walk;
    friend class Walk;

    // The lowest id that is neither in use nor offered to a newcomer.
    unsigned int next_free_id() const { return free_ids_.lowest_from(0); }
    // Sends on one client's link; marks it dropped when the socket is gone.
    // With keys, a sync packet through the link's record filter; without a packet, its states.
    bool send_to(unsigned int id, ConnectedClient& client, const ByteBuffer* packet, const ChangeKeys* keys = nullptr);
    bool send_to_every_client(const ByteBuffer& packet, const ChangeKeys* keys);
    // Marks the client for removal with the line that says why: "Dropped client 3 (address:port):
    // cause." when the server gave up on it, "Lost client ..." when the socket said it was gone.
    void mark_dropped(unsigned int id, ConnectedClient& client, const std::string& verb, const std::string& cause);
    // The socket found the client gone: the peer's close or the socket error.
    void mark_lost(unsigned int id, ConnectedClient& client);
    // Accepts one waiting connection and offers it its id; false when none was waiting or no
    // more may be taken.
    bool start_handshake();
    // Takes the waiting connections, up to max_accepts_per_call.
    void start_handshakes();
    // Registers the newcomers that echoed their ids and closes those that failed or ran out
    // of time; looks only at those the socket reports on and those whose time is up.
    void advance_handshakes();
    // Registers the newcomer or closes it, as its socket answers; true when it is done with.
    bool advance_handshake(uint64_t key, int64_t now, bool out_of_time);
    // The keys of the handshakes whose sockets have something to report.
    std::vector<uint64_t> ready_handshakes();
    void end_handshake(uint64_t key);
    // Shows the "New client" lines left out of clients that have stayed since.
    void show_stayed_lines();
    bool stayed(const ConnectedClient& client) const { return now_ms() - client.registered_ms >= stayed_ms; }
    static int64_t echo_allowance_ms(TcpLink& link);
    // "left", with the socket's failure when it told one.
    static std::string left_text(const TcpLink& link);
    void register_client(unsigned int id, std::unique_ptr<TcpLink> link);
    // Logs why the client goes, runs the on_disconnect hook, closes the link, frees the id and
    // forgets the client's packets; the caller erases the record afterwards.
    void disconnect_client(unsigned int id, ConnectedClient& client);
    void remove_dropped();

    ListenSocket listener;
    // Takes the next accepted connection.
    std::unique_ptr<TcpLink> pending;
    std::map<unsigned int, ConnectedClient> clients;
    // Neither in use nor offered.
    FreeIds free_ids_;
    // Only while listen_start waits for its clients.
    bool blocking_accept = false;
    // By the order they came in; the poll set reports on their sockets by that key.
    std::map<uint64_t, PendingHandshake> handshakes;
    uint64_t next_handshake_key_ = 0;
    std::set<std::pair<int64_t, uint64_t>> handshake_checks_;
    int handshake_poll_ = -1;
    // Clients whose "New client" line was left out, with when they will have stayed.
    std::deque<std::pair<int64_t, unsigned int>> lines_due_;
    int walk_depth_ = 0;
    bool removing_ = false;
    std::set<unsigned int> dropped_ids_;
    uint64_t registrations_ = 0;
    std::string listen_failure_;
    uint64_t passes_ = 1;
};
