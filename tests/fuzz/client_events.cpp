// What a hostile server's events can do to a client: a headless client session takes a script's
// packets (event_script.h) from its TCP transport, or its UDP one when the packet flag's bit 0 is set.
#include "event_script.h"
#include "net/transport/udp.h"
#include "support/net_test_support.h"

struct Client : fuzz::ScriptedSession {
    Client() : ScriptedSession(false) {
        game->event_handler->delay_ms = 66;
        game->network().install_transports(std::unique_ptr<Tcp>(tcp), std::unique_ptr<Udp>(udp));
    }
    uint32_t sender(uint8_t) const { return 0; }
    void packet(uint8_t flag, ByteBuffer bytes) {
        (flag & 1 ? udp->arriving : tcp->arriving).emplace_back(Connection(sf::IpAddress::LocalHost, 4200), bytes);
    }

    net_test::MemoryTcp* tcp = new net_test::MemoryTcp();
    net_test::InMemory<Udp>* udp = new net_test::InMemory<Udp>();
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzz::play<Client>(data, size); }
