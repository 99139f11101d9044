#include <gtest/gtest.h>
#include <map>
#include <linux/tcp.h>

#include "net/transport/send_pace.h"
#include "net/transport/tcp_link.h"
#include "net/transport/udp.h"
#include "support/net_test_support.h"

TEST(SendPace, StretchesOncePerRoundTripRecoversBySixteenthsLetsTheReliableStreamGoFirstButNeverWithholdsStateLong) {
    // In turn at t ms: a round trip ('r') or acknowledgement wait ('a') in ms, unsent bytes with a
    // queue ('u'), a send that is due ('d') or withheld ('w'), a failed send ('f'); then the stretch.
    const std::tuple<int64_t, char, int64_t, float> rows[] = {
        {0, 'd', 0, 1},        {10, 'r', 150, 2},    {100, 'r', 150, 2},    {300, 'r', 150, 4},  {600, 'r', 75, 4},
        {600, 'd', 0, 4},      {700, 'r', 10, 4},    {700, 'd', 0, 3.75f},  {800, 'f', 0, 7.5f}, {1100, 'r', 150, 15},
        {1100, 'u', 2000, 15}, {1100, 'w', 0, 15},   {1800, 'd', 0, 15},    {1900, 'r', 0, 15},  {2100, 'd', 0, 7.5f},
        {2200, 'a', 150, 15},  {2900, 'r', 150, 15}, {2900, 'u', 2000, 30}, {3000, 'd', 0, 30},  {3700, 'w', 0, 30},
        {3750, 'd', 0, 30},    {4100, 'r', 75, 30},  {4200, 'd', 0, 30}};
    SendPace pace;
    volatile int64_t interval = 33;
    for (const auto& [t, k, value, stretch] : rows) {
        const int64_t us = value * 1000, queued = k == 'u' ? 150'000 : 0;
        tcp_info info{};  // data sent 150 ms ago, unacknowledged in 'a'; half the unsent bytes ours
        std::tie(info.tcpi_rtt, info.tcpi_min_rtt, info.tcpi_unacked, info.tcpi_last_data_sent,
                 info.tcpi_notsent_bytes) = std::tuple(uint32_t(k == 'r' ? us : queued), 1u, uint32_t(k == 'a'), 150u,
                                                       uint32_t(queued ? value / 2 : 0));
        if (k == 'r' || k == 'a' || k == 'u') pace.observe(path_report(info, queued ? value - value / 2 : 0), t);
        if (k == 'f') pace.send_failed(t);
        EXPECT_TRUE((k != 'd' && k != 'w') || pace.ready(t) == (k == 'd')) << t;
        if (k == 'd') pace.sent(t, interval);
        EXPECT_FLOAT_EQ(pace.stretch(), stretch) << t;
    }
    // A deep queue stretches past what the receivers follow only once it has stood for its time.
    SendPace standing;
    const PathReport deep{SendPace::standing_queue_us + 100'000, 1};
    int64_t past = 0;
    for (int64_t t = 0; t < 5000 && !past; t += interval) {
        standing.observe(deep, t);
        if (standing.ready(t)) standing.sent(t, interval);
        past = standing.stretch() > SendPace::receiver_stretch ? t : 0;
    }
    EXPECT_TRUE(past >= SendPace::standing_queue_ms && past < SendPace::standing_queue_ms + 1000) << past;
}

namespace {
using namespace net_test;

// A queue of `rate` bytes a second holding 400 ms at most (as tbf): a datagram that finds it full is
// lost; the stream's bytes queue.
struct Queue {
    double rate = 1e12, queued = 0;
    int64_t drained_ms = 0;
    // As of the last bytes taken.
    int64_t delay_us() const { return int64_t(queued * 1e6 / rate); }
    bool take(int64_t now, int64_t bytes, bool reliable) {
        queued = std::max(0.0, queued - rate * double(now - drained_ms) / 1000.0), drained_ms = now;
        return (reliable || queued + double(bytes) <= rate * 0.4) && (queued += double(bytes), true);
    }
};

// State datagrams to the peers cross the server's uplink and then each peer's own link (clear unless
// given), reaching it half its base round trip later. From 5 s on: the longest wait for state on the
// uplink, its bytes; from `from_ms` on, each port's longest wait and datagrams. A peer's lowest round
// trip is the lowest since its first report.
struct ThinLinkUdp : Udp, PathMonitor {
    const TcpServer* tcp = nullptr;
    Queue uplink{3000};
    std::map<unsigned short, Queue> own;
    std::map<unsigned short, int64_t> base_ms;
    int64_t last = 15000, longest = 0, carried = 0, from_ms = 15000;
    std::vector<Connection> served;
    std::map<unsigned short, int64_t> seen, waited, count;
    mutable std::map<Connection, int64_t> lowest;
    int64_t base(unsigned short port) const { return base_ms.count(port) ? base_ms.at(port) : 1; }
    int64_t trip_us(unsigned short port) const {
        return base(port) * 1000 + uplink.delay_us() + (own.count(port) ? own.at(port).delay_us() : 0);
    }
    bool send_datagram(const uint8_t*, size_t size, const Connection& to) override {
        if (!uplink.take(now_ms(), int64_t(size), false)) return true;
        const int64_t at = now_ms() + uplink.delay_us() / 1000;
        if (at > last) longest = std::max(longest, at - last), last = at, carried += int64_t(size);
        if (!own[to.port].take(now_ms(), int64_t(size), false)) return true;
        const int64_t there = now_ms() + (trip_us(to.port) - 500 * base(to.port)) / 1000;
        if (seen[to.port] >= from_ms) waited[to.port] = std::max(waited[to.port], there - seen[to.port]);
        count[to.port] += there >= from_ms;
        seen[to.port] = there;
        return true;
    }
    bool path_to(const Connection& peer, PathReport& out) const override {
        if (tcp && !tcp->path_to(peer, out)) return false;
        const int64_t trip = trip_us(peer.port);
        out.min_round_trip_us = lowest[peer] = std::min(trip, lowest.try_emplace(peer, trip).first->second);
        out.round_trip_us = out.unacknowledged_us = trip;
        return true;
    }
};

}  // namespace

TEST(SendPace, OnAThinLinkAStateThatChangesAtEverySendLeavesThePlayersTheirShareAndShortGaps) {
    TcpServer tcp;
    TcpClient client;
    ASSERT_TRUE(tcp.listen_start(0, 0) && connect_client(tcp, client));
    ManualNetClock clock(10000);
    ThinLinkUdp udp;
    for (Protocol* p : std::initializer_list<Protocol*>{&tcp, &udp, &client})
        p->set_clock(clock), p->set_send_interval(0.033f);
    client.timeout_ms = 0, tcp.states_when_served = true, udp.tcp = &tcp, udp.path_monitor = &udp,
    udp.refresh_sends = 8;
    udp.add_peer(Connection(sf::IpAddress::LocalHost, client.link().local_port()));
    // Eight players and a 150-byte picture, all changing at every send for a minute, then still.
    std::vector<Thing> players(8);
    Picture water, got;
    NetworkableMap states, reliable{{9, &water}}, received{{9, &got}};
    for (uint32_t i = 0; i < players.size(); ++i) states[i] = &players[i];
    for (int64_t i = 0, stream = 0, sent = 0; i < 1860; ++i, stream = sent) {
        clock.advance(33);
        for (Thing& player : players) player.position.x += i < 1800 ? 1.0f : 0.0f;
        water.blob.assign(150, uint8_t(std::min<int64_t>(i, 1800) + 1));
        tcp.receive(), tcp.send_objects(reliable), udp.send_objects(states), udp.take_served(udp.served);
        tcp.send_states(&udp.served);
        udp.uplink.take(clock.now_ms(), (sent = int64_t(tcp.client(0)->link->bytes_sent())) - stream, true),
            client.receive_objects(received);
    }
    EXPECT_LT(std::max(udp.longest, clock.now_ms() - udp.last), 1500);
    EXPECT_GT(2 * udp.carried, 3 * int64_t(tcp.client(0)->link->bytes_sent()));  // the players' share
    EXPECT_TRUE(eventually([&] { return got.blob == water.blob; }, [&] { client.receive_objects(received); }));
}

TEST(SendPace, EachPeerIsPacedByItsOwnPathAndAThinUplinkThinsEveryPeerAlike) {
    // Rows: peers behind thin links of their own (3000 bytes a second), far ones at 120 ms and near
    // ones on clear links; the uplink's bytes a second (0: clear); the first peer's link thin only from
    // 10 s to 25 s; a peer more joining at 10 s (a far one when there are far ones). From 20 s to 60 s:
    // a clear link carries every send and a thin one is thinned; every peer gets state at least every
    // 1.5 s; behind a thin uplink each peer not thin itself, the newcomer too, about the share of the
    // others, whether the uplink takes a few packets a second or many.
    const std::tuple<int, int, int, double, bool, bool> rows[] = {
        {0, 0, 8, 10000, false, true}, {4, 4, 0, 0, false, false}, {7, 0, 0, 0, false, true},
        {0, 4, 4, 10000, false, true}, {1, 0, 7, 0, true, false},  {1, 4, 3, 60000, false, true}};
    for (const auto& [thin, far, near, uplink, dips, joins] : rows) {
        ManualNetClock clock(10000);
        ThinLinkUdp udp;
        udp.set_clock(clock), udp.set_send_interval(0.033f), udp.path_monitor = &udp, udp.from_ms = 30000;
        const bool thin_uplink = uplink > 0;
        udp.uplink.rate = thin_uplink ? uplink : 1e12;
        const int peers = thin + far + near + joins;
        for (unsigned short port = 1; port <= peers; ++port) {
            if (port <= thin) udp.own[port].rate = 3000;
            if (port > thin && port <= thin + far + (far && joins)) udp.base_ms[port] = 120;
        }
        std::vector<Thing> players(8);
        NetworkableMap states;
        for (uint32_t i = 0; i < players.size(); ++i) states[i] = &players[i];
        for (int i = 0; i < 1500; ++i) {
            for (unsigned short port = 1; port <= peers - (i < 300 && joins); ++port)
                udp.add_peer(Connection(sf::IpAddress::LocalHost, port));
            if (dips) udp.own[1].rate = i >= 300 && i < 750 ? 3000 : 1e12;
            for (Thing& player : players) player.position.x += 1.0f;
            clock.advance(33), udp.send_objects(states);
        }
        const auto [fewest, most] = std::minmax_element(std::next(udp.count.begin(), thin), udp.count.end(),
                                                        [](auto& a, auto& b) { return a.second < b.second; });
        EXPECT_TRUE(!thin_uplink || most->second * 10 <= fewest->second * 12) << thin << far << near;
        for (unsigned short port = 1; port <= peers; ++port) {
            const int64_t got = udp.count[port], sends = 600;
            EXPECT_LT(std::max(udp.waited[port], clock.now_ms() - udp.seen[port]), 1500) << port;
            const bool thinned = port <= thin && !dips, clear = !thin_uplink && port > thin;
            EXPECT_TRUE(thinned ? got < sends / 2 : !clear || got >= sends - 2) << thin << far << port << ": " << got;
        }
    }
}
