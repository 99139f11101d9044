// What the whole match (tests/e2e) cannot show: which thread hands the connection result to the
// screens, and leaving while the server does not answer.
#include <SFML/Network/TcpListener.hpp>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <regex>
#include <sstream>
#include <thread>

#include "client/qc_game_play.h"
#include "client/qc_join_menu.h"
#include "client/qc_level_gen.h"
#include "client/qc_main_menu.h"
#include "client/qc_scoreboard.h"
#include "engine/gfx/font.h"
#include "engine/gfx/texture.h"
#include "engine/scene/label_sprite.h"
#include "engine/ui/button.h"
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

TEST(GamePlay, AFailedJoinSaysWhereToAndWhyOnAnOpaqueBandUntilThePlayerGoesOnByKeyOrClickAlone) {
    const unsigned short port = net_test::closed_port();
    const std::string refused = std::strerror(ECONNREFUSED), where = "127.0.0.1:" + std::to_string(port);
    // A refusal is the answer at once; a patience's cause (the host's server stopped) may be long.
    const std::string stopped =
        "the server stopped; port " + std::to_string(port) + " cannot be listened on: " + std::strerror(EADDRINUSE);
    enum Ends { Waits, Key, Click };
    click(QCMainMenu::instance->join_button), click(top<QCJoinMenu>()->cancel_button);  // "Join Game" has the focus
    for (const auto& [ends, cause] : {std::pair{Waits, refused}, {Key, stopped}, {Click, stopped}}) {
        const OpenPatience patience = ends == Waits ? OpenPatience() : [&] { return stopped; };
        auto* play =
            dynamic_cast<QCGamePlay*>(game().join(sf::IpAddress(127, 0, 0, 1), port, Callback<void, bool>(), patience));
        CLabelSprite* band = play->status_label;
        auto shown = [&] { return std::regex_replace(band->get_text(), std::regex("\n"), " "); };
        auto shows = [&](auto text) { return top<QCGamePlay>() == play && shown().find(text) + 1; };
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (top<QCGamePlay>() == play && !shows(cause) && std::chrono::steady_clock::now() < end) frame();
        // Every word, on lines the band holds; of what lies below, nothing shows across the band.
        std::istringstream lines(band->get_text());
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(band->get_font()->get_text_size(line).x, int(band->get_width())) << line;
        const ColorRGBA shown_at = pixel(int(band->get_x()) + 3, int(band->get_y()) + 3);
        SDL_Surface* own = dynamic_cast<CTexture&>(*band->get_texture()).get_surface();
        Uint8 r = 0, g = 0, b = 0, a = 0;
        if (own) SDL_GetRGBA(*static_cast<Uint32*>(own->pixels), own->format, &r, &g, &b, &a);
        EXPECT_EQ(std::tuple(shown_at.r, shown_at.g, shown_at.b), std::tuple(r, g, b));
        if (ends == Waits) frame(QCGamePlay::failure_hold_seconds - 1.0f);
        EXPECT_TRUE(shows(cause) && shows(where) && band->is_visible());
        if (ends == Key) game().dispatch_event(test_support::key_down(SDLK_x)), frame();
        // The click that goes on is over the menu's "Join Game", which it does not press.
        if (ends == Click) click(QCMainMenu::instance->join_button);
        if (ends == Waits) frame(1.0f);
        EXPECT_EQ(top<QCMainMenu>(), QCMainMenu::instance) << ends;
    }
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
