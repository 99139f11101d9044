// What the whole match (tests/e2e) cannot show: which thread hands the connection result to the
// screens, and leaving while the server does not answer.
#include <SFML/Network/TcpListener.hpp>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <regex>
#include <thread>

#include "client/qc_game_play.h"
#include "client/qc_level_gen.h"
#include "client/qc_main_menu.h"
#include "client/qc_scoreboard.h"
#include "engine/gfx/texture.h"
#include "support/client_game.h"
#include "support/net_test_support.h"
#include "support/session_test_support.h"
#include "support/widget_test_support.h"

using namespace client_test;

namespace {

struct ResultProbe {
    std::thread::id thread;
    int calls = 0;
    void on_result(bool ok) {
        EXPECT_TRUE(ok);
        thread = std::this_thread::get_id();
        ++calls;
    }
};

}  // namespace

TEST(GamePlay, ConnectionResultReachesTheScreensOnTheFrameThread) {
    session_test::LoopbackServer server(NetClock::system());
    ASSERT_TRUE(server.start(1));
    ResultProbe probe;
    game().join(sf::IpAddress(127, 0, 0, 1), server.port, Callback<void, bool>(&probe, &ResultProbe::on_result));
    ASSERT_TRUE(server.accept_players(1));
    server.activate();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!top<QCLevelGen>() && std::chrono::steady_clock::now() < end) {
        server.game->update(0.016f);
        frame();
    }
    ASSERT_NE(top<QCLevelGen>(), nullptr);
    EXPECT_EQ(probe.calls, 1);
    EXPECT_EQ(probe.thread, std::this_thread::get_id());
    // The server goes: the level generator and the gameplay screen close together.
    server.game.reset();
    for (int i = 0; i < 200 && game().states.size() > 1; ++i) frame();
    EXPECT_NE(top<QCMainMenu>(), nullptr);
}

TEST(GamePlay, LeavingWhileTheServerDoesNotAnswerIsQuick) {
    // The server takes the connection but never hands out an id.
    sf::TcpListener silent;
    ASSERT_EQ(silent.listen(sf::Socket::AnyPort, sf::IpAddress(127, 0, 0, 1)), sf::Socket::Done);
    QCGameState* play = game().join(sf::IpAddress(127, 0, 0, 1), silent.getLocalPort(), Callback<void, bool>());
    for (int i = 0; i < 5; ++i) frame();
    ASSERT_EQ(top<QCGamePlay>(), play);
    // The attempt would wait 10 s for the id; leaving cuts it short.
    const auto before = std::chrono::steady_clock::now();
    game().close_top_state();
    frame();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_NE(top<QCMainMenu>(), nullptr);
}

TEST(GamePlay, AFailedJoinSaysWhereToAndWhyOnAnOpaqueBandUntilThePlayerGoesOn) {
    const unsigned short port = net_test::closed_port();
    auto* play = dynamic_cast<QCGamePlay*>(game().join(sf::IpAddress(127, 0, 0, 1), port, Callback<void, bool>()));
    const std::string refused = std::strerror(ECONNREFUSED), where = "127.0.0.1:" + std::to_string(port);
    auto text = [&] { return std::regex_replace(play->status_label->get_text(), std::regex("\n"), " "); };
    auto shows = [&](auto words) { return top<QCGamePlay>() == play && text().find(words) + 1; };
    // A refusal is the answer at once; the cause then stays for its time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (top<QCGamePlay>() == play && !shows(refused) && std::chrono::steady_clock::now() < end) frame();
    frame(QCGamePlay::failure_hold_seconds - 1.0f);
    EXPECT_TRUE(shows(refused) && shows(where) && play->status_label->is_visible());
    frame(1.0f);
    EXPECT_NE(top<QCMainMenu>(), nullptr);
    // A long cause: every word, on lines the band holds, nothing of below across the band; a key ends it.
    const std::string stopped = "the server stopped; port 40000 cannot be listened on: " + refused;
    play = dynamic_cast<QCGamePlay*>(game().join(sf::IpAddress(127, 0, 0, 1), port, {}, [&] { return stopped; }));
    while (top<QCGamePlay>() == play && !shows(stopped) && std::chrono::steady_clock::now() < end) frame();
    std::istringstream lines(play->status_label->get_text());
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(play->status_label->get_font()->get_text_size(line).x, int(play->status_label->get_width()));
    SDL_Surface* own = dynamic_cast<CTexture&>(*play->status_label->get_texture()).get_surface();
    const ColorRGBA at = pixel(int(play->status_label->get_x()) + 3, int(play->status_label->get_y()) + 3);
    EXPECT_TRUE(own && SDL_MapRGBA(own->format, at.r, at.g, at.b, 255) == *static_cast<Uint32*>(own->pixels));
    game().dispatch_event(test_support::key_down(SDLK_x)), frame();
    EXPECT_NE(top<QCMainMenu>(), nullptr);
}

TEST(Scoreboard, ShowsThePingTheClientMeasured) {
    ManualNetClock clock(1'000'000);
    session_test::LoopbackServer server(clock);
    ASSERT_TRUE(server.start(1));
    QGGame client(nullptr, server.port, sf::IpAddress(127, 0, 0, 1), Callback<void, bool>(), &clock);
    ASSERT_TRUE(server.admit(client, 1));
    server.activate();
    client.update(0.0f), clock.advance(80);  // its ping goes now, the pong comes 80 ms later
    const Tcp& link = *client.network().tcp_transport();
    ASSERT_TRUE(session_test::eventually([&] { return dynamic_cast<const TcpClient&>(link).latency_ms() != 0; },
                                         [&] { server.game->update(0.0f), client.update(0.0f); }));
    EXPECT_EQ(game().push_state<QCScoreboard>(&client)->ping_label->get_text(), "Ping: 40ms");
    game().close_top_state(), frame();
}
