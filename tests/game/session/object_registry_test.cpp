// A client fed a hostile server's sync packets, whatever their events create and remove.
#include "support/level_test_support.h"
#include "support/net_test_support.h"

using namespace session_test;
using T = EQGEventType;
using Records = std::vector<std::pair<uint32_t, ByteBuffer>>;

static ByteBuffer sync_packet(const Records& records) {
    ByteBuffer p = make_keep_alive_packet(PacketKind::Data, 1);
    for (const auto& [id, bytes] : records)
        p.write_u32_be(id), p.write_u32_be(uint32_t(bytes.size())), p.append(bytes.data(), bytes.size());
    return p;
}
static std::pair<uint32_t, ByteBuffer> handler(std::initializer_list<QGEvent> events) { return {1, record_of(events)}; }
static QGEvent event(T type, uint32_t id) { return make_event(type, u32_payload(id)); }

TEST(HostileEvents, WhatAReceiveRemovesLeavesAfterItAndTheRecordsBehindStillApply) {
    const QGEvent level = level_test::level_event(level_test::creation(level_test::hills(64, 64), 4));
    const QGEvent gone = event(T::RemoveObject, 5);
    // A step before, then the packet: the chat, the map synchronizer and the water made and removed
    // at once; the handler removing itself; the level removed; a committed chat removed.
    const std::pair<Records, Records> cases[] = {
        {{}, {handler({event(T::CreateChat, 5)}), handler({gone})}},
        {{}, {handler({event(T::CreateMapSynchronizer, 5)}), handler({gone})}},
        {{}, {handler({level, event(T::CreateWaterObject, 5)}), handler({gone, event(T::RemoveObject, 4)})}},
        {{}, {handler({event(T::RemoveObject, 1)})}},
        {{}, {handler({level}), handler({event(T::RemoveObject, 4)})}},
        {{handler({event(T::CreateChat, 5)})}, {handler({gone})}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& [before, packet] = cases[i];
        auto client = make_headless_client_session();
        auto* tcp = new net_test::MemoryTcp();
        client->network().install_transports(std::unique_ptr<Tcp>(tcp), nullptr);
        int hits = 0;
        const auto heard = client->event_handler->subscribe<T::PlayerHit>([&](const IdRecord&) { ++hits; });
        Records behind = packet;  // the removed object's record, then one of the handler's
        behind.insert(behind.end(), {{5, u32_payload(7)}, handler({event(T::PlayerHit, 9)})});
        for (const Records& records : {before, behind, Records{}}) {
            tcp->arriving.push_back({Connection(sf::IpAddress::LocalHost, 4200), sync_packet(records)});
            client->update(0.016f);
        }
        const ObjectRegistry& registry = client->registry();
        EXPECT_TRUE(hits == 1 && registry.find_object(1) == client->event_handler) << i;
        EXPECT_TRUE(!registry.holds(4) && !registry.holds(5) && !registry.reliable_objects().count(5)) << i;
    }
}
