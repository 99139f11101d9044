// What clients' events can do to the server: a session for four players, with its chat, waiting for
// them to join (the host's spawn positions start the match), takes a script's packets (event_script.h)
// as frames of client 0 to 3 (the packet flag's bits 0 and 1, the sender too) from its TCP transport.
#include "event_script.h"
#include "game/session/match_setup.h"
#include "net/transport/tcp_server.h"

struct ScriptedServer : TcpServer {
    void receive() override {
        for (auto& [client, packet] : arriving)
            on_frame(client, Connection(sf::IpAddress::LocalHost, uint16_t(50000 + client)), packet);
        arriving.clear();
    }
    std::vector<std::pair<unsigned int, ByteBuffer>> arriving;
};

struct Server : fuzz::ScriptedSession {
    Server() : ScriptedSession(true) {
        game->network().install_transports(std::unique_ptr<Tcp>(tcp), nullptr);
        GameParameters params;
        params.player_count = 4;
        game->match_setup().setup_game(params), game->match_running = false;
        game->spawn<QGChat>(0), game->flush_registrations();
    }
    uint32_t sender(uint8_t flag) const { return flag & 3; }
    void packet(uint8_t flag, ByteBuffer bytes) { tcp->arriving.emplace_back(sender(flag), std::move(bytes)); }

    ScriptedServer* tcp = new ScriptedServer();
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzz::play<Server>(data, size); }
