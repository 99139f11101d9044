/*
 * Builds the host-game dialog: a centred panel whose fields start from the stored host settings. A
 * press on Host turns those fields into a local server process and a join to it on 127.0.0.1.
 * Widget callbacks are static and reach the menu through the static instance pointer. Host checks
 * the fields, starts the program, saves the settings and asks the game to join. The join's outcome
 * is stored by on_connect_result and picked up by update on the next frame. Cancel and Host stay
 * disabled while a join is pending, and on_uncovered enables them again.
 */
#include "client/qc_host_menu.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "client/client_skins.h"
#include "client/menu_builder.h"
#include "client/qc_game.h"
#include "engine/core/logger.h"
#include "engine/gfx/font.h"
#include "engine/ui/button.h"
#include "engine/ui/checkbox.h"
#include "engine/ui/edit.h"
#include "engine/ui/label.h"
#include "engine/ui/panel.h"
#include "engine/ui/scrollbar.h"
#include "game/config/settings.h"
#include "net/transport/tcp_server.h"
#include "platform/process.h"

// Set by the constructor and cleared by the destructor. Every static callback reads it, so
// callbacks reach only the most recently built menu.
QCHostMenu* QCHostMenu::instance = nullptr;

namespace HostMenuSettings {
BRAWL_HOST_MENU_SETTINGS(BRAWL_DEFINE_INI_KEY)
}  // namespace HostMenuSettings

namespace {

// Kept as the status label's first, hidden text, and shown again by server_arguments when a
// required field is missing or zero.
constexpr const char* kRefused = "Incorrect values entered. Please try again.";

// The leading decimal number of the text as atoi reads it, kept within int's range; 0 when
// the text does not begin with one.
int leading_int(const std::string& text) {
    // Reads digits after optional whitespace and sign and stops at the first other character: "
    // 42abc" gives 42, "abc" gives 0, and a huge value is pinned to INT_MAX.
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return int(value);
}

// Stream extraction of a float; 0 when the text does not begin with a number.
float leading_float(const std::string& text) {
    std::istringstream in(text);
    float value = 0;
    // "2.5min" gives 2.5, "min" gives 0.
    if (!(in >> value)) return 0;
    return value;
}

std::string fixed_six(float value) {
    char text[64];
    // "%f" always prints six decimals: 2.5 becomes "2.500000", 0 becomes "0.000000".
    std::snprintf(text, sizeof text, "%f", double(value));
    return text;
}

const char* bool_text(bool value) { return value ? "true" : "false"; }

// The join waits out refusals while the server just started runs (it may not listen yet); once
// it has stopped, the join ends with what can be seen of why: a port that cannot be listened on
// (another program holds it), or else the server's own log.
OpenPatience server_patience(int pid, uint16_t port) {
    // Held through a shared pointer, so every copy of the returned function asks the same watch of
    // the same process.
    auto server = std::make_shared<const platform::ProgramWatch>(pid);
    return [server, port]() -> std::string {
        if (!server->ended()) return std::string();
        const std::string held = listen_failure_at(port);
        const std::string stopped = "the server stopped";
        // With nothing reported for the port, the text reads "the server stopped; server.log says
        // why".
        return stopped + "; " + (held.empty() ? "server.log says why" : listen_failure_text(port, held));
    };
}

}  // namespace

QCHostMenu::QCHostMenu(CTextureManager* textures, QCGame* owner) : QCGameState(textures, owner) {
    instance = this;
    CFont* font = game->get_font_factory()->get_font(menu_font_size, menu_font);
    namespace stored = HostMenuSettings;

    CPanel* panel = new CPanel(this, textures);
    skin_panel(panel, textures, 300, 430);
    add_child(place(panel, 0, 0, Anchor::Centre, Anchor::Centre));

    const MenuBuilder ui{panel, textures, font};

    // Rows sit 34 pixels apart, from the title at 0 down to the status line at 364, inside a 300
    // by 430 panel.
    place(ui.label(280, "Host Game"), 0, 0);
    place(ui.label(280, "Server Name:"), 0, 34);
    name_edit = place(ui.edit(280, stored::name.read()), 0, 68);
    place(ui.label(100, "Port:"), 0, 102);
    // Anchor::End puts this narrow field at the far side of the row its label starts.
    port_edit = place(ui.edit(100, stored::port.read()), 0, 102, Anchor::End);
    place(ui.label(280, "Number of players:"), 0, 136);

    players_scrollbar = new CScrollbar(panel);
    skin_scrollbar(players_scrollbar, font, 200, 16, 24, textures, false);
    players_scrollbar->set_minimum(2);
    players_scrollbar->set_maximum(16);
    players_scrollbar->set_step(1);
    // The stored player count is applied before the change callback is attached, so this set_value
    // reaches no handler.
    players_scrollbar->set_value(float(stored::players.read()));
    panel->add_child(place(players_scrollbar, 0, 160));
    players_label = place(ui.label(80, std::to_string(int(players_scrollbar->get_value()))), 0, 160, Anchor::End);
    players_label->set_horizontal_alignment(0);

    teams_checkbox = place(ui.checkbox("Teams", stored::teams.read()), 0, 194);
    friendly_fire_checkbox = place(ui.checkbox("Friendly Fire", stored::friendly_fire.read()), 0, 228);
    place(ui.label(180, "Match Time (minutes):"), 0, 262);
    time_edit = place(ui.edit(100, stored::time.read()), 0, 262, Anchor::End);
    place(ui.label(100, "Lives:"), 0, 296);
    lives_edit = place(ui.edit(100, stored::lives.read()), 0, 296, Anchor::End);
    place(ui.label(100, "Respawn Time:"), 0, 330);
    respawn_edit = place(ui.edit(100, stored::respawn_time.read()), 0, 330, Anchor::End);
    // Starts hidden. show_status replaces the text and makes it visible; start_server hides it
    // again before each join.
    status_label = place(ui.label(280, kRefused), 0, 364);
    status_label->set_text_color(ColorRGB{220, 0, 0});
    status_label->set_visible(false);
    // Both buttons share start_server, which tells them apart by sender.
    cancel_button = place(ui.button(100, "Cancel", start_server), 0, 0, Anchor::Start, Anchor::End);
    host_button = place(ui.button(100, "Host", start_server), 0, 0, Anchor::End, Anchor::End);

    // Applies the even-count rule to the stored values once, before the callbacks exist.
    update_enabled_states();
    players_scrollbar->set_on_value_change(on_players_changed);
    teams_checkbox->set_on_change(on_teams_toggled);
}

QCHostMenu::~QCHostMenu() {
    // Only clears the pointer while it still names this menu, so a newer menu keeps receiving
    // callbacks.
    if (instance == this) instance = nullptr;
}

// Undoes the disabling that start_server applies while a join is pending, once the state above
// this one goes away.
void QCHostMenu::on_uncovered() {
    cancel_button->set_enabled(true);
    host_button->set_enabled(true);
}

void QCHostMenu::update(float dt) {
    // exchange reads and clears the slot in one step, so each result is handled once. -1 means
    // nothing has arrived.
    const int result = pending_connect_result.exchange(-1);
    if (result == 1) {
        // A successful join clears keep_running. A failed one shows the message and sets it again.
        keep_running = false;
    } else if (result == 0) {
        show_status("Failed to connect to server.");
        keep_running = true;
    }
    QCGameState::update(dt);
}

void QCHostMenu::on_connect_result(bool success) { pending_connect_result.store(success ? 1 : 0); }

void QCHostMenu::show_status(const std::string& text) {
    status_label->set_text(text);
    status_label->set_visible(true);
}

void QCHostMenu::update_enabled_states() {
    // Teams need an even count: 6 players leaves the box enabled, 7 disables and unchecks it,
    // which also disables friendly fire.
    const bool even = int(players_scrollbar->get_value()) % 2 == 0;
    teams_checkbox->set_enabled(even);
    if (!even) teams_checkbox->set_checked(false);
    friendly_fire_checkbox->set_enabled(even && teams_checkbox->is_checked());
}

void QCHostMenu::on_players_changed(CInterfaceElement* sender, float, float new_value) {
    QCHostMenu* menu = instance;
    if (!menu || sender != menu->players_scrollbar) return;
    menu->players_label->set_text(std::to_string(int(new_value)));
    menu->update_enabled_states();
}

void QCHostMenu::on_teams_toggled(CInterfaceElement* sender, const SDL_MouseButtonEvent*, int) {
    QCHostMenu* menu = instance;
    if (!menu || sender != menu->teams_checkbox) return;
    // Friendly fire follows teams: it is usable only while the teams box is both enabled and
    // checked.
    menu->friendly_fire_checkbox->set_enabled(menu->teams_checkbox->is_enabled() && menu->teams_checkbox->is_checked());
}

// Returns an empty list after showing kRefused when the name or time is empty, or the port or
// lives parse to 0. Otherwise it returns eight arguments in this order: port, players, lives,
// time, respawn time, teams, friendly fire, name. For example, port "7777", 4 players, lives "3",
// time "10", respawn "2.5", teams on, friendly fire off and name "Arena" give "7777", "4", "3",
// "10.000000", "2.500000", "true", "false", "Arena". An empty respawn field is accepted and gives
// "0.000000".
std::vector<std::string> QCHostMenu::server_arguments() {
    const std::string name = name_edit->get_text();
    const std::string time = time_edit->get_text();
    const uint16_t port = uint16_t(leading_int(port_edit->get_text()));
    const int lives = leading_int(lives_edit->get_text());
    if (name.empty() || time.empty() || port == 0 || lives == 0) {
        show_status(kRefused);
        return {};
    }
    // One argument each: the name reaches the server as typed, whatever characters it holds.
    return {std::to_string(port),
            std::to_string(int(players_scrollbar->get_value())),
            std::to_string(lives),
            fixed_six(leading_float(time)),
            fixed_six(leading_float(respawn_edit->get_text())),
            bool_text(teams_checkbox->is_checked()),
            bool_text(friendly_fire_checkbox->is_checked()),
            name};
}

// Writes every field as it stands, including text that server_arguments would refuse. All writes
// go through one batch committed once; a failed commit is only logged.
void QCHostMenu::save_settings() {
    namespace stored = HostMenuSettings;
    IniBatch batch;
    stored::name.write(batch, name_edit->get_text());
    stored::port.write(batch, port_edit->get_text());
    stored::players.write(batch, int(players_scrollbar->get_value()));
    stored::teams.write(batch, teams_checkbox->is_checked());
    stored::friendly_fire.write(batch, friendly_fire_checkbox->is_checked());
    stored::time.write(batch, time_edit->get_text());
    stored::lives.write(batch, lives_edit->get_text());
    stored::respawn_time.write(batch, respawn_edit->get_text());
    if (!batch.commit())
        log_message(LogLevel::Warning, std::string("Could not store the host settings in ") + kUserIni + ".",
                    log_class_name_of(*this));
}

// Order matters here. The arguments are checked first, the program is started, and only a
// successful start saves the settings. The buttons are disabled only when join accepts the
// request.
void QCHostMenu::start_server(CInterfaceElement* sender, const SDL_MouseButtonEvent*) {
    QCHostMenu* menu = instance;
    if (!menu) return;
    if (sender == menu->cancel_button) {
        menu->game->close_top_state();
        return;
    }
    if (sender != menu->host_button) return;
    const std::vector<std::string> arguments = menu->server_arguments();
    if (arguments.empty()) return;
    // A negative result means the program could not be started. Nothing is saved then and no join
    // is tried.
    const int server = platform::start_program(kServerProgram, arguments);
    if (server < 0) {
        menu->show_status("Failed to start server.");
        return;
    }
    menu->save_settings();
    // Parsed the same way as in server_arguments, so the join targets the port the server was
    // given.
    const uint16_t port = uint16_t(leading_int(menu->port_edit->get_text()));
    Callback<void, bool> on_result(menu, &QCHostMenu::on_connect_result);
    // Hides any earlier error before the new attempt.
    menu->status_label->set_visible(false);
    if (menu->game->join(sf::IpAddress(127, 0, 0, 1), port, on_result, server_patience(server, port))) {
        menu->cancel_button->set_enabled(false);
        menu->host_button->set_enabled(false);
        menu->keep_running = true;
    }
}
