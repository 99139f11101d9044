/*
 * Runs the client's stack of screens on top of the game framework. It sizes the window before the
 * framework opens it, loads the sounds, the frame-rate font and the post-process program at start,
 * and then each frame updates and draws the screens bottom to top and hands input to those that
 * take it. push_state covers the top screen, close_top_state marks a screen finished and activates
 * the one below it, and only the next update's sweep deletes it, so a screen closed during a pass
 * stays valid until that pass ends. on_start creates the texture manager every screen shares;
 * on_shutdown and the destructor both release the screens and it, nulling the pointer so the
 * second release finds nothing.
 */
#include "client/qc_game.h"

#include <GL/glew.h>

#include <algorithm>
#include <string>

#include "client/client_settings.h"
#include "client/qc_game_play.h"
#include "client/qc_main_menu.h"
#include "engine/app/fps_control.h"
#include "engine/audio/audio.h"
#include "engine/core/ini.h"
#include "engine/core/logger.h"
#include "engine/gfx/font.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/texture_manager.h"
#include "game/config/settings.h"

namespace {

// The desktop's size as SDL reports it before our window changes it; 0 when unknown.
int display_width = 0;
int display_height = 0;

}  // namespace

// Delegates so that startup_window_size runs before the CGameBase constructor, which opens the
// window at the size it returns.
QCGame::QCGame(sf::IpAddress address, uint16_t port) : QCGame(address, port, startup_window_size()) {}

// The frame-rate label starts with no parent and no font; on_start gives it its font.
QCGame::QCGame(sf::IpAddress address, uint16_t port, std::pair<int, int> size)
    : CGameBase(size.first, size.second, fullscreen),
      server_address(address),
      server_port(port),
      fps_label(nullptr, nullptr) {
    // Read back from the framework's window_width and window_height after its constructor has run.
    startup_width = window_width;
    startup_height = window_height;
}

QCGame::~QCGame() {
    // on_shutdown normally emptied the stack; a game that never ran still owns its screens.
    for (QCGameState* state : states) delete state;
    states.clear();
    // The screens go first: each was built with this texture manager.
    delete texture_manager;
    texture_manager = nullptr;
}

std::pair<int, int> QCGame::startup_window_size() {
    // This runs before the framework's constructor: without the X11 driver pinned first, an X
    // server that refuses one connection (a busy or full one) hands SDL to a text-mode driver,
    // which cannot open the window, instead of being tried again.
    require_display();
    // Video is started only when the display is still unmeasured and SDL video is not running; a
    // later call reuses the measured size.
    if (display_width == 0 && SDL_WasInit(SDL_INIT_VIDEO) == 0) start_video();
    if (display_width == 0) {
        // Before any video mode is set, SDL 1.2 reports the desktop's mode here; a null answer
        // leaves the size at 0, which turns the display check off.
        if (const SDL_VideoInfo* info = SDL_GetVideoInfo()) {
            display_width = info->current_w;
            display_height = info->current_h;
        }
    }
    int width = window_resolution.x;
    int height = window_resolution.y;
    // A refused size falls back to the default, clamped side by side to the display. For example,
    // 4000 x 3000 on a 1280 x 720 display is refused and gives 1024 x 720, which does not keep the
    // default's aspect.
    if (!window_size_allowed(width, height)) {
        log_message(LogLevel::Warning,
                    "Refused the window size " + std::to_string(width) + " x " + std::to_string(height) +
                        " from config.ini, using the default.",
                    "class QCGame");
        width = setting_keys::window_resolution.fallback.x;
        height = setting_keys::window_resolution.fallback.y;
        if (display_width > 0) width = std::min(width, display_width);
        if (display_height > 0) height = std::min(height, display_height);
    }
    return {width, height};
}

// While window_width is not positive no GL context can be asked, and 0 means no render limit to
// window_size_allowed.
int QCGame::largest_render_side() {
    if (window_width <= 0) return 0;
    GLint texture = 0, renderbuffer = 0, viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    // The smallest limit wins: a texture limit of 16384, a renderbuffer limit of 8192 and viewport
    // limits of 16384 give 8192.
    return std::min({int(texture), int(renderbuffer), int(viewport[0]), int(viewport[1])});
}

bool QCGame::window_size_allowed(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    // Both sides are checked against the display only when its width was measured.
    if (display_width > 0 && (width > display_width || height > display_height)) return false;
    const int render_side = largest_render_side();
    return render_side <= 0 || (width <= render_side && height <= render_side);
}

uint8_t QCGame::stored_volume() { return uint8_t(client_settings::volume.read()); }

void QCGame::on_start() {
    set_window_title("VORTELUNE");
    // The texture manager must exist before the first push_state, which hands it to every new
    // screen.
    texture_manager = new CTextureManager();

    CAudio* audio = get_audio();
    audio->init();
    // The key names are the file names; the index each load gets is the sound id that sound
    // events and definitions use.
    for (const std::string& file : ini_read_section_keys("sound", kClientIni)) {
        audio->load_sound("snd\\" + file);
    }
    audio->set_volume(stored_volume());

    // The main menu goes on first, so it is the bottom screen that a joined game covers and
    // uncovers on closing.
    push_state<QCMainMenu>();
    if (server_address != sf::IpAddress::None && server_port != 0) {
        // A script may have started the server just before: it may not listen yet.
        join(server_address, server_port, Callback<void, bool>(), wait_out_refusals);
    }

    // update writes the measured rate into this label each frame, whether or not it is shown.
    fps_label.set_font(get_font_factory()->get_font(14, "fnt\\DejaVuSans.ttf"));
    fps_label.set_size(50, 24);
    fps_label.set_text_box(0, 0, 50, 24);
    fps_label.set_text_color(ColorRGB{64, 64, 255});
    fps_label.set_z(1.0f);
    fps_label.set_visible(client_settings::show_fps.read());

    CShaderFactory* shaders = get_shader_factory();
    CShader* shader = shaders->get_shader(GL_FRAGMENT_SHADER, "shader\\postprocess.frag");
    CShaderProgram* program = shaders->get_program(shaders->create_program({shader}));
    // -1 marks that no scene sampler was found; only a uniform named "texture" of type sampler2D
    // gives a unit.
    post_process_texture_unit = -1;
    if (program) {
        program->set_texture("texture_damage", texture_manager->get_texture(true, false, "gfx\\damagetexture.png"));
        const ShaderUniform* scene = program->find_uniform("texture");
        if (scene && scene->type == GL_SAMPLER_2D) post_process_texture_unit = scene->unit;
    }
    // Stored even when null; set_damage_fade only sets the uniform when the program exists.
    post_process_program = program;
    set_damage_fade(0.0f);
}

void QCGame::set_damage_fade(float fade) {
    if (post_process_program) post_process_program->set_uniform("damagefade", fade);
    // Only a fade above 0 shades the frame: 0.3 shades, while 0, a negative value or NaN passes
    // the frame through.
    post_process_passes_through = !(fade > 0.0f);
}

void QCGame::on_shutdown() {
    for (QCGameState* state : states) delete state;
    states.clear();
    // The program pointer is only dropped here, not deleted.
    post_process_program = nullptr;
    delete texture_manager;
    texture_manager = nullptr;
}

void QCGame::close_top_state() {
    // Walks from the top and skips finished screens, which stay listed until update sweeps them.
    // With [menu, play, scoreboard], a first call closes the scoreboard and activates play, and a
    // second call in the same frame skips the scoreboard and closes play, activating the menu.
    for (auto it = states.rbegin(); it != states.rend(); ++it) {
        QCGameState* state = *it;
        if (state->is_finished()) continue;
        state->set_finished(true);
        state->active = false;
        state->on_closed();
        auto below = std::next(it);
        if (below != states.rend()) {
            (*below)->active = true;
            (*below)->on_uncovered();
        }
        return;
    }
}

QCGameState* QCGame::join(const sf::IpAddress& address, uint16_t port, Callback<void, bool> on_result,
                          OpenPatience patience) {
    return push_state<QCGamePlay>(address, port, on_result, std::move(patience));
}

void QCGame::update(float dt) {
    // Screens pushed meanwhile are appended and reached by the same pass.
    for (QCGameState* state : states) {
        if (state->active || state->runs_when_inactive()) state->update(dt);
    }
    // Finished screens are deleted in a second pass, after every update has run, so none is freed
    // while the first loop is still walking the list.
    for (auto it = states.begin(); it != states.end();) {
        if ((*it)->is_finished()) {
            delete *it;
            it = states.erase(it);
        } else {
            ++it;
        }
    }
    fps_label.set_text(std::to_string(int(fps_control->measured_fps)));
}

void QCGame::render(SDL_Surface* screen) {
    // Drawing follows the same rule as updating, bottom to top, so higher screens draw over lower
    // ones.
    for (QCGameState* state : states) {
        if (state->active || state->runs_when_inactive()) state->draw(screen);
    }
    if (fps_label.is_visible()) fps_label.draw(screen);
}

namespace {

bool gets_input(QCGameState* state) { return state->active || state->takes_input_when_inactive(); }

// Hands the event to every screen that takes input, bottom to top. A screen pushed meanwhile
// is appended and, being active, gets the same event after the screens below it.
template <typename Handler>
void to_input_screens(std::list<QCGameState*>& states, Handler handler) {
    for (QCGameState* state : states) {
        if (gets_input(state)) handler(state);
    }
}

}  // namespace

void QCGame::on_active_event(const SDL_Event& event) {
    const SDL_ActiveEvent& active_event = event.active;
    // Mouse focus follows the update rule (active or running when inactive). Input focus and
    // minimising follow the input rule.
    if (active_event.state == SDL_APPMOUSEFOCUS) {
        for (QCGameState* state : states) {
            if (!state->active && !state->runs_when_inactive()) continue;
            if (active_event.gain) state->on_mouse_enter();
            else state->on_mouse_leave();
        }
    } else if (active_event.state == SDL_APPINPUTFOCUS || active_event.state == SDL_APPACTIVE) {
        to_input_screens(states, [&](QCGameState* state) {
            if (active_event.gain) state->on_focus_gained();
            else state->on_focus_lost();
        });
    }
}

void QCGame::on_key_pressed(const SDL_Event& event) {
    to_input_screens(states, [&](QCGameState* state) { state->on_key_pressed(event.key); });
}

void QCGame::on_key_repeat(const SDL_Event& event) {
    to_input_screens(states, [&](QCGameState* state) { state->on_key_repeat(event.key); });
}

void QCGame::on_key_released(const SDL_Event& event) {
    to_input_screens(states, [&](QCGameState* state) { state->on_key_released(event.key); });
}

void QCGame::on_mouse_motion(const SDL_Event& event) {
    to_input_screens(states, [&](QCGameState* state) { state->on_mouse_motion(event.motion); });
}

void QCGame::on_mouse_button_down(const SDL_Event& event) {
    to_input_screens(states, [&](QCGameState* state) { state->on_mouse_button_down(event.button); });
}

void QCGame::on_mouse_button_up(const SDL_Event& event) {
    to_input_screens(states, [&](QCGameState* state) { state->on_mouse_button_up(event.button); });
}

void QCGame::on_resize(const SDL_Event& event) {
    // Every screen hears a resize, whether or not it is active or takes input.
    for (QCGameState* state : states) state->on_window_resized(event.resize);
}
