// Newcomers in bursts, frames no client takes, and the line a drop leaves.
#include <SFML/Network/SocketSelector.hpp>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <sstream>

#include "engine/core/logger.h"
#include "support/media_test_support.h"
#include "support/net_test_support.h"

using namespace net_test;

// Silent newcomers hold their offers: each is offered an id of its own, the lowest free, and the
// one behind them is offered its id within two passes.
TEST(TcpServerBurst, ANewcomerBehindABurstOfSilentOnesIsOfferedItsIdWithinTwoPassesAndNoIdTwice) {
    TcpServer server;
    ASSERT_TRUE(server.listen_start(0, 0));
    std::vector<sf::TcpSocket> newcomers(101);
    for (auto& s : newcomers) ASSERT_EQ(s.connect(sf::IpAddress::LocalHost, server.listening_port()), sf::Socket::Done);
    server.accept_client();
    server.accept_client();
    std::set<uint32_t> offered;
    for (sf::TcpSocket& s : newcomers) {
        sf::SocketSelector selector;
        selector.add(s);
        uint8_t offer[8];
        size_t got = 0;
        ASSERT_TRUE(selector.wait(sf::seconds(3)) && s.receive(offer, 8, got) == sf::Socket::Done && got == 8);
        offered.insert(offer[6] << 8 | offer[7]);
    }
    EXPECT_EQ(offered.size(), newcomers.size());
    EXPECT_EQ(*offered.rbegin(), newcomers.size() - 1);
}

// Ids by the hundred thousand held and every third given back: those are given again lowest first,
// then the ids above all; in logarithmic time each, where a walk over the held ones takes hours.
TEST(TcpServerBurst, FreeIdsGoLowestFirstAndNeverTwiceHoweverManyAreHeld) {
    const auto begun = std::chrono::steady_clock::now();
    FreeIds ids;
    const unsigned int held = 300000;
    for (unsigned int step : {1, 3}) {
        for (unsigned int i = 0; i < held; i += step) {
            ASSERT_EQ(ids.lowest_from(0), i);
            ids.take(i);
        }
        for (unsigned int i = 0; step == 1 && i < held; i += 3) ids.give_back(i);
    }
    EXPECT_EQ(ids.lowest_from(0), held);
    for (unsigned int i = held; i-- > held - 10;) ids.give_back(i);
    EXPECT_EQ(ids.lowest_from(0), held - 10);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(60));
}

// Players behind one router share an address: each one's coming and going prints. Newcomers that
// come and go faster than players are counted once the window is over, and the next ones print;
// a player among them shows once it has stayed.
TEST(TcpServerBurst, PlayersFromOneAddressPrintEveryLineAndAFloodOfNewcomersIsCountedButAPlayerShows) {
    static int64_t now = 0;
    std::ostringstream out;
    log_reset_for_tests();
    log_set_output_for_tests(&out);
    log_set_clock_for_tests([] { return now; });
    ManualNetClock clock(1000);
    TcpServer server;
    server.set_clock(clock);
    std::vector<TcpClient> clients(16);
    ASSERT_TRUE(server.listen_start(0, 0));
    const auto lines = [&out] { return test_support::printed_and_counted(out.str(), {"New client (", "Client ("}); };
    for (TcpClient& client : clients) ASSERT_TRUE(connect_client(server, client));
    server.disconnect_all();
    EXPECT_EQ(lines(), std::make_pair(32ul, 0ul)) << out.str();
    for (size_t i = 0; i < 80; ++i) {  // in the same window
        TcpClient client;
        ASSERT_TRUE(connect_client(server, client));
        server.disconnect_all();
    }
    const size_t shown = lines().first;
    EXPECT_TRUE(shown > 32 && shown < 192) << out.str();
    TcpClient player;
    ASSERT_TRUE(connect_client(server, player));
    EXPECT_EQ(lines().first, shown);
    clock.advance(TcpServer::stayed_ms), server.accept_client();
    EXPECT_EQ(lines().first, shown + 1);
    now += LogLimits().window_ms;
    TcpClient late;
    ASSERT_TRUE(connect_client(server, late));  // its line writes its kind's count first
    log_write_due_counts();                     // and the other kind's
    EXPECT_EQ(lines(), std::make_pair(shown + 2, 192 + 1 - shown)) << out.str();
    log_reset_for_tests();
    log_set_output_for_tests(nullptr);
}

// A close names the connection and its cause at both ends, alike for one cause, differing for others.
TEST(TcpLimits, EveryCloseNamesTheConnectionAndItsCauseAtBothEnds) {
    enum Action { ClientLeaves, ClientResets, ServerSilent, ClientSilent, ServerCloses, Oversized };
    std::vector<std::string> said[2];  // the server's causes, the client's
    for (Action action : {ClientLeaves, ClientResets, ServerSilent, ClientSilent, ServerCloses, Oversized}) {
        const test_support::LogCapture log;
        ManualNetClock clock(1000);
        TcpServer server;
        TcpClient client;
        server.set_clock(clock), client.set_clock(clock), client.max_frame_bytes = 1024;
        ASSERT_TRUE(server.listen_start(0, 0) && connect_client(server, client));
        const std::string at_client = "127.0.0.1:" + std::to_string(client.link().local_port()) + ")";
        const linger reset{1, 0};
        if (action == ClientResets) ::setsockopt(client.link().handle(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        if (action <= ClientResets) client.disconnect();
        // The other end neither times out nor sends: only the silent one's time-out closes.
        Tcp& quiet = action == ServerSilent ? static_cast<Tcp&>(client) : server;
        if (action == ServerSilent || action == ClientSilent)
            quiet.timeout_ms = 0, quiet.next_keep_alive_ms = INT64_MAX, clock.advance(5000);
        if (action == ServerCloses) server.disconnect_all();
        if (action == Oversized) server.send(ByteBuffer(std::vector<uint8_t>(2048).data(), 2048));
        EXPECT_TRUE(eventually([&] { return !client.connected() && server.client_count() == 0; },
                               [&] { server.receive(), client.receive(); }));
        const std::string text = log.text();
        const size_t cause = text.find(at_client) + at_client.size();
        ASSERT_GT(cause, at_client.size()) << text;
        said[0].push_back(text.substr(cause, text.find('\n', cause) - cause)), said[1].push_back(client.close_cause());
        EXPECT_TRUE(action <= ClientResets ||
                    text.find(client.link().remote().to_string() + ": " + said[1].back()) != std::string::npos);
    }
    // Each cause in its words at the server (behind the client's address) and at the client, if not its own doing.
    const std::string closed = "the peer closed the connection", reset = std::strerror(ECONNRESET),
                      silent = "nothing came back from it for 5000 ms";
    const std::vector<std::string> words[2] = {
        {closed, reset, silent, closed, "the server is closing", reset},
        {"", "", closed, silent, closed, "it sent a frame longer than 1024 bytes"}};
    for (size_t i = 0; i < words[0].size(); ++i)
        EXPECT_EQ(std::make_pair(said[0][i], said[1][i]), std::make_pair(": " + words[0][i] + ".", words[1][i])) << i;
}
