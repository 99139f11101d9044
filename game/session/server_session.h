#pragma once
#include <cstdint>
#include <set>
#include <vector>

#include "game/session/network_session.h"

class TcpServer;

// The dedicated server's network side.
class ServerSession : public NetworkSession {
public:
    ServerSession(QGGame& game, const NetClock* clock);

    // Sends every object to all clients, except the objects meant for one connection, which go
    // to it alone, in the order the definition states; reads what each client may write; then the
    // TCP server takes the newcomers waiting (see TcpServer::accept_client).
    void exchange() override;
    void on_connect(Protocol* protocol, unsigned int connection_id, unsigned short local_port,
                    Connection remote) override;
    void on_disconnect(Protocol* protocol, unsigned int connection_id, unsigned short local_port,
                       Connection remote) override;

    // Sends a newcomer that cannot play the current state of the game, to it alone; when a
    // level exists, a map synchronizer then streams the current terrain to it, from the next
    // exchange on that finds it still connected.
    void send_spectator_snapshot(unsigned int connection_id, const Connection& remote);
    // Applies a sync packet the client on the connection (from remote) sent to the objects whose
    // fields clients may write, in the client's name; records older than the newest applied from
    // it are skipped. Without a TCP transport, which keeps those send times, nothing is applied.
    void on_frame(unsigned int client, const Connection& remote, ByteBuffer& packet);
    std::string peer_name(std::optional<unsigned int> connection) const override;

private:
    // A frame one client sent, kept until the step applies it.
    struct Frame {
        unsigned int client;
        Connection remote;
        ByteBuffer packet;
        // The client went before its frames were applied.
        bool gone = false;
    };

    // The TCP server hands every frame a client sent to keep_frame; the session keeps it typed.
    void transports_installed() override;
    // The TCP transport as the server it is; null without one (a test's plain transport).
    TcpServer* server() const { return tcp_ ? server_ : nullptr; }
    // Keeps a frame a client sent until the step applies it.
    void keep_frame(unsigned int client, const Connection& remote, ByteBuffer& packet);
    // The reliable objects to all and the events addressed to one; false when it was too early.
    bool send_reliable();
    // A joiner's map goes a tile at a time, the next once the joiner has acknowledged all but a
    // packet's worth of its stream: the tiles take a round trip each, so on a link the players
    // share they add no more than a tile to its queue, and the players' state does not wait behind
    // the map. Each joiner's map goes at what its own path takes: a joiner that reads slowly holds
    // back its own map alone.
    void send_map_tiles(TcpServer& tcp_server);
    // The states the reliable stream holds for the clients whose state packets just went.
    void send_states();
    // A packet holding only the object's record, to the one connection; none when the object
    // wrote nothing.
    void send_alone(TcpServer& tcp_server, unsigned int id, Networkable& object, unsigned int connection, int64_t now);
    // The events posted for one client each (QGEventHandler::post_to), a packet to each.
    void send_addressed_events(TcpServer& tcp_server, int64_t now);
    // The client has not acknowledged more than a packet's worth of its stream yet.
    static bool backed_up(const TcpServer& tcp_server, unsigned int client);
    void receive_from_clients();
    // Stops the map synchronizers that stream to the connection, which has gone.
    void stop_map_synchronizers(unsigned int connection_id);
    // Starts the map streams of the spectators still connected since their snapshot.
    void start_due_maps();

    TcpServer* server_ = nullptr;
    std::vector<Frame> frames_;
    ByteBuffer one_client_packet_;
    std::vector<Connection> served_peers_;
    // The connections that watch without a player and have had their snapshot.
    std::set<unsigned int> spectators_;
    // Spectators whose map stream starts once a receive has found them still there: its
    // synchronizer's records go to every player, and a newcomer that leaves at once (a flood of
    // them) would cost the players those bytes each.
    std::map<unsigned int, Connection> maps_due_;
};
