// The registry under a hostile server's events: what a received record creates and removes never
// changes a container a walk is over, and the physics list keeps what it should.
#include "support/net_test_support.h"
#include "support/session_test_support.h"

using namespace session_test;
using T = EQGEventType;

namespace {

using Records = std::vector<std::pair<uint32_t, ByteBuffer>>;

ByteBuffer sync_packet(const Records& records) {
    ByteBuffer p;
    p.write_u32_le(uint32_t(PacketKind::Data));
    p.write_i64_le(1);
    for (const auto& [id, bytes] : records) {
        p.write_u32_be(id);
        p.write_u32_be(uint32_t(bytes.size()));
        p.append(bytes.data(), bytes.size());
    }
    return p;
}

ByteBuffer events(std::initializer_list<QGEvent> list) { return record_of(list); }
QGEvent remove_now(uint32_t id) { return make_event(T::RemoveObject, u32_payload(id)); }

ByteBuffer small_level(uint32_t id) {
    ByteBuffer b;
    b.write_u32_le(id);
    for (uint32_t v : {uint32_t(GeneratorPreset::Hills), 1u, 64u, 64u}) b.write_u32_le(v);
    return b;
}

// A headless client fed by a stream in memory, counting the PlayerHit events that reach it.
struct FedClient {
    FedClient() : game(make_headless_client_session(&clock)), tcp(new net_test::MemoryTcp()) {
        game->network().install_transports(std::unique_ptr<Tcp>(tcp), nullptr);
        heard = game->event_handler->subscribe<T::PlayerHit>([this](const IdRecord&) { ++hits; });
    }
    void step(const Records& records) {
        tcp->arriving.push_back({Connection(sf::IpAddress::LocalHost, 4200), sync_packet(records)});
        game->update(0.016f);
    }
    ManualNetClock clock{1000};
    std::unique_ptr<QGGame> game;
    net_test::MemoryTcp* tcp;
    EventSubscription heard;
    int hits = 0;
};

}  // namespace

TEST(HostileEvents, ObjectsRemovedDuringAReceiveLeaveAfterItAndTheRecordsBehindStillApply) {
    const QGEvent level = make_event(T::GenerateLevel, small_level(4));
    const QGEvent hit = make_event(T::PlayerHit, u32_payload(9));
    struct Case {
        const char* name;
        Records before;  // a step of its own
        Records packet;
        uint32_t gone;
    };
    const Case cases[] = {
        {"chat", {}, {{1, events({make_event(T::CreateChat, u32_payload(5))})}, {1, events({remove_now(5)})}}, 5},
        {"map synchronizer",
         {},
         {{1, events({make_event(T::CreateMapSynchronizer, u32_payload(5))})}, {1, events({remove_now(5)})}},
         5},
        {"water",
         {},
         {{1, events({level, make_event(T::CreateWaterObject, u32_payload(5))})}, {1, events({remove_now(5)})}},
         5},
        {"the handler itself",
         {},
         {{1, events({make_event(T::CreateChat, u32_payload(5))})}, {1, events({remove_now(1)})}},
         0},
        {"the level", {}, {{1, events({level})}, {1, events({remove_now(4)})}}, 4},
        {"a committed chat with its record behind",
         {{1, events({make_event(T::CreateChat, u32_payload(5))})}},
         {{1, events({remove_now(5)})}, {5, ByteBuffer(u32_payload(3))}},
         5},
    };
    for (const Case& c : cases) {
        FedClient client;
        if (!c.before.empty()) client.step(c.before);
        Records packet = c.packet;
        packet.push_back({5, u32_payload(7)});  // a record for the id, present or gone
        packet.push_back({1, events({hit})});
        client.step(packet);
        client.step({});
        const ObjectRegistry& registry = client.game->registry();
        EXPECT_EQ(client.hits, 1) << c.name;
        EXPECT_EQ(registry.find_object(1), client.game->event_handler) << c.name;
        EXPECT_EQ(client.game->registry().reliable_objects().count(1), 1u) << c.name;
        if (c.gone == 0) continue;
        EXPECT_FALSE(registry.holds(c.gone)) << c.name;
        EXPECT_EQ(client.game->registry().reliable_objects().count(c.gone), 0u) << c.name;
        EXPECT_EQ(client.game->chat, nullptr) << c.name;
        EXPECT_TRUE(c.gone != 4 || client.game->level == nullptr) << c.name;
    }
}

#ifndef NDEBUG
TEST(HostileEventsDeathTest, ACommitDuringAWalkStopsTheProgramNamingWhatChanged) {
    auto game = make_server_session();
    game->spawn<QGObject>(0, false);
    const auto commit_inside = [&game](ObjectRegistry::Walked walked) {
        const ObjectRegistry::Walk walk = game->registry().walk(walked);
        game->flush_registrations();
    };
    EXPECT_DEATH(commit_inside(ObjectRegistry::Walked::Objects), "committed objects");
    EXPECT_DEATH(commit_inside(ObjectRegistry::Walked::Channels), "channel maps");
}
#endif
