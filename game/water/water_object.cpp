#include "game/water/water_object.h"

#include <SDL/SDL.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "engine/core/ini.h"
#include "engine/core/logger.h"
#include "game/config/ini_field.h"
#include "game/config/settings.h"
#include "game/base/game_session.h"
#include "game/base/terrain_pixels.h"

namespace sph {

namespace {

constexpr float kTimeStep = 0.04f;
// Below these sizes a pass is over before a team of threads would have started: a thread of
// the force pass gets at least kParallelParticles particles (1024 run on one thread).
constexpr int kParallelParticles = 2048;
constexpr int64_t kParallelPixels = 1 << 16;
// The force pass tries the choice it does not hold (team or one thread) again after this many
// steps, and waits twice as long after each try that lost, up to kProbeStepsMax.
constexpr int kProbeSteps = 64;
constexpr int kProbeStepsMax = 4096;

// The solid materials; every other pixel (air, water, earth, rock, ladder) lets water through.
bool blocks_water(const ColorRGBA& c) {
    return c == color_destructible || c == color_explosive || c == color_indestructible || c == color_staticwater;
}

// Each byte with a zero bit put after each of its bits, as a Morton code interleaves them.
struct SpreadByte {
    uint16_t bits[256] = {};
    constexpr SpreadByte() {
        for (unsigned v = 0; v < 256; ++v)
            for (unsigned b = 0; b < 8; ++b) bits[v] = uint16_t(bits[v] | ((v >> b) & 1u) << (2 * b));
    }
};
constexpr SpreadByte kSpreadByte;

}  // namespace

void restart_with_passive_omp_wait(char** argv) {
    if (std::getenv("OMP_WAIT_POLICY") || setenv("OMP_WAIT_POLICY", "passive", 1) != 0) return;
    execv("/proc/self/exe", argv);
    // Not restarted: the program runs on with the runtime's default policy.
}

// --- settings ---

WaterSettings WaterSettings::load() {
    WaterSettings s;
#define SPH_READ_WATER_SETTING(type, member, key, fallback, least, most) \
    read_field(s.member, kServerIni, "physics", key, fallback);
    SPH_WATER_SETTINGS(SPH_READ_WATER_SETTING)
#undef SPH_READ_WATER_SETTING
    if (int replaced = s.sanitize()) {
        log_message(LogLevel::Warning,
                    "Replaced " + std::to_string(replaced) + " unusable water setting(s) by the defaults.",
                    "class sph::WaterSettings");
    }
    return s;
}

int WaterSettings::sanitize() {
    const WaterSettings defaults;
    int replaced = 0;
#define SPH_SANITIZE_WATER_SETTING(type, member, key, fallback, least, most) \
    if (!(std::isfinite(double(member)) && member >= least && member <= most)) member = defaults.member, ++replaced;
    SPH_WATER_SETTINGS(SPH_SANITIZE_WATER_SETTING)
#undef SPH_SANITIZE_WATER_SETTING
    return replaced;
}

// --- particle arrays ---

void ParticleArrays::reserve(std::size_t n) {
    for (auto* v : {&cell_x, &cell_y}) v->reserve(n);
    for (auto* v : {&x, &y, &prev_x, &prev_y, &vx, &vy, &fx, &fy}) v->reserve(n);
}

void ParticleArrays::resize(std::size_t n) {
    for (auto* v : {&cell_x, &cell_y}) v->resize(n, -1);
    for (auto* v : {&x, &y, &prev_x, &prev_y, &vx, &vy, &fx, &fy}) v->resize(n, 0.0f);
}

// --- construction ---

WaterObject::WaterObject(GameSession* game_, unsigned int entity_id_, QGLevel* level)
    : WaterObject(game_, entity_id_, level, WaterSettings::load()) {}

WaterObject::WaterObject(GameSession* game_, unsigned int entity_id_, QGLevel* level, WaterSettings settings)
    : QGObject(game_, entity_id_, true), settings_(settings) {
    settings_.sanitize();
    SDL_Surface* terrain = level ? level->surface() : (game ? game->terrain().surface() : nullptr);
    if (terrain) {
        width_ = std::max(terrain->w, 0);
        height_ = std::max(terrain->h, 0);
    }
    const float g = settings_.grid_size;
    grid_w_ = int(float(width_) / g);
    grid_h_ = int(float(height_) / g);
    // Water level is a share of the height; the level brings its parameters into range.
    float water_level = level ? level->parameters.water_level : 0.0f;
    if (!std::isfinite(water_level)) water_level = 0.0f;
    const double top = (1.0 - double(water_level)) * 0.3 * double(height_);
    top_line_ = int(std::clamp(top, 0.0, double(height_)));
    const unsigned q = unsigned(settings_.quadtree_size);
    occupancy_tree_.set_size(int(unsigned(width_) / q), int(unsigned(height_) / q));

    server_ = game && game->is_server;
    if (game) {
        Callback<float, float, float, float, float> coverage;
        if (server_) coverage = Callback<float, float, float, float, float>(this, &WaterObject::coverage);
        terrain_link_ = game->terrain().attach_water(this, std::move(coverage));
    }
    if (server_) setup_server(terrain);
}

WaterObject::~WaterObject() {
    if (!game) return;
    if (game->level && game->level->water == static_cast<LevelWater*>(this)) game->level->water = nullptr;
}

void WaterObject::setup_server(SDL_Surface* terrain) {
    const std::size_t cells = std::size_t(grid_w_) * std::size_t(grid_h_);
    heads_.assign(cells, -1);
    static_flags_.assign(cells, 0);
    blasts_.assign(cells, Blast{});
    marked_.assign(std::max<std::size_t>(std::size_t(tree_side()) * tree_side() / 64, 1), 0);
    particles.reserve(std::size_t(settings_.max_particles));
    time_step_ = previous_time_step_ = kTimeStep;
    if (terrain && width_ > 0 && height_ > 0) {
        SurfaceLock lock(terrain);
        build_solid_mask(terrain);
        seed_particles(terrain);
        find_static_water(terrain);
    }
    publish_occupancy();
}

void WaterObject::build_solid_mask(SDL_Surface* terrain) {
    row_words_ = (std::size_t(width_) + 63) / 64;
    solid_.assign(row_words_ * std::size_t(height_), ~uint64_t(0));
    const TerrainPixels pixels(terrain);
    const int w = width_, h = height_;
    const std::size_t stride = row_words_;
    uint64_t* mask = solid_.data();
    // Each row owns its words, so no two threads write the same one.
#pragma omp parallel for schedule(static) if (int64_t(w) * h >= kParallelPixels)
    for (int y = 0; y < h; ++y) {
        uint64_t* row = mask + std::size_t(y) * stride;
        for (int x = 0; x < w; ++x)
            if (!blocks_water(pixels.get(x, y))) row[x >> 6] &= ~(uint64_t(1) << (x & 63));
    }
}

void WaterObject::seed_particles(SDL_Surface* terrain) {
    const TerrainPixels pixels(terrain);
    // A staggered lattice of half the interaction radius.
    const float s = settings_.particle_size * 0.5f;
    const float w = float(width_), h = float(height_);
    bool staggered = false;
    for (float y = 0.0f; y < h && int(particles.size()) < settings_.max_particles; y += s) {
        for (float x = 0.0f; x < w && int(particles.size()) < settings_.max_particles; x += s) {
            const float px = staggered && x + s < w ? x + s : x;
            if (pixels.get(int(px), int(y)) == color_water) add_particle(px, y);
        }
        staggered = !staggered;
    }
    const Placing at = placing();
    for (std::size_t i = 0; i < particles.size(); ++i) mark_cell(at, particles.x[i], particles.y[i]);
}

void WaterObject::find_static_water(SDL_Surface* terrain) {
    const TerrainPixels pixels(terrain);
    auto is_static = [&](int x, int y) { return pixels.get(x, y) == color_staticwater; };
    const float g = settings_.grid_size;
    std::vector<int32_t> samples(static_flags_.size(), 0);
    std::vector<ivec2d> found;
    for (int64_t y = int64_t(g) + top_line_; y < height_; y += 2) {
        const int yi = int(y);
        for (int x = 0; x < width_; x += 2) {
            if (is_static(x, yi)) {
                int cx, cy;
                if (cell_of(float(x), float(yi), cx, cy)) ++samples[cell_index(cx, cy)];
                continue;
            }
            // Neighbours two pixels away; one that would leave the level is the pixel itself.
            const bool l = x - 2 >= 0 && is_static(x - 2, yi);
            const bool r = x + 2 < width_ && is_static(x + 2, yi);
            const bool u = yi - 2 >= 0 && is_static(x, yi - 2);
            const bool d = yi + 2 < height_ && is_static(x, yi + 2);
            if (l || r || u || d) found.push_back({x, yi});
        }
    }
    // Each point went to the front of the list.
    sources_.assign(found.rbegin(), found.rend());
    // A cell is static water when 30 % of its lattice samples are.
    const float threshold = g * g * 0.25f * 0.3f;
    for (std::size_t c = 0; c < samples.size(); ++c) static_flags_[c] = float(samples[c]) >= threshold ? 1 : 0;
}

// --- the step ---

void WaterObject::update(float) {
    if (!server_) return;
    previous_time_step_ = time_step_;
    time_step_ = kTimeStep;
    run_sources();
    // Particles are never taken away: a level that has none has had none, and its occupancy
    // stays the empty one published at the start.
    if (particles.size() == 0) {
        clear_blasts();
        return;
    }
    // One team for the parallel passes, of threads that get at least kParallelParticles each,
    // while it is faster than one thread: on a machine whose cores are all busy the team waits for
    // its slowest thread, and a step can take many times as long as on one.
    const int n = int(particles.size());
    const int threads = force_threads(n);
    const auto start = std::chrono::steady_clock::now();
    compute_forces(threads);
    integrate(threads);
    time_force_pass(
        threads, n,
        double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count()));
    publish_occupancy();
}

void WaterObject::run_sources() {
    for (const ivec2d& p : sources_) {
        if (int(particles.size()) >= settings_.max_particles) return;
        int cx, cy;
        if (!cell_of(float(p.x), float(p.y), cx, cy) || blocks(p.x, p.y)) continue;
        if (heads_[cell_index(cx, cy)] != -1) continue;
        add_particle(float(p.x), float(p.y));
    }
}

bool WaterObject::add_particle(float x, float y) {
    if (!server_ || int(particles.size()) >= settings_.max_particles) return false;
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    const std::size_t i = particles.size();
    particles.resize(i + 1);
    particles.x[i] = x;
    particles.y[i] = y;
    particles.prev_x[i] = x;
    particles.prev_y[i] = y - previous_time_step_ * kGravity;
    int cx, cy;
    if (cell_of(x, y, cx, cy)) link(int32_t(i), cx, cy);
    return true;
}

int WaterObject::force_threads(int n) {
    const int team = std::clamp(n / kParallelParticles, 1, std::max(omp_get_max_threads(), 1));
    if (team == 1) return 1;
    // Each choice is timed once before the faster one is kept.
    if (!(pace_.single_ns > 0.0)) return 1;
    if (!(pace_.team_ns > 0.0)) return team;
    const bool team_faster = pace_.team_ns < pace_.single_ns;
    if (++pace_.steps >= pace_.probe_after) {
        pace_.steps = 0;
        pace_.probing = true;
        return team_faster ? 1 : team;
    }
    return team_faster ? team : 1;
}

void WaterObject::time_force_pass(int threads, int n, double ns) {
    if (n / kParallelParticles < 2) return;
    // Nanoseconds per particle, as the count changes from step to step.
    const double per_particle = ns / double(n);
    double& mine = threads > 1 ? pace_.team_ns : pace_.single_ns;
    const double other = threads > 1 ? pace_.single_ns : pace_.team_ns;
    if (pace_.probing) {
        // A try that lost puts the next one further off; one that won is kept from now on.
        pace_.probing = false;
        pace_.probe_after = per_particle < other ? kProbeSteps : std::min(pace_.probe_after * 2, kProbeStepsMax);
        mine = per_particle;
        return;
    }
    mine = mine > 0.0 ? 0.75 * mine + 0.25 * per_particle : per_particle;
}

Placing WaterObject::placing() const {
    return {settings_.grid_size, float(grid_w_), float(grid_h_), grid_w_, grid_h_, float(settings_.quadtree_size),
            float(tree_side()),  tree_side()};
}

void WaterObject::mark_cell(const Placing& at, float x, float y) {
    const float q = at.tree_cell;
    if (!(x >= 0.0f && y >= 0.0f && x / q < at.tree_side && y / q < at.tree_side)) return;
    const uint32_t cx = std::min(uint32_t(x / q), at.side - 1), cy = std::min(uint32_t(y / q), at.side - 1);
    // The tree's Morton code, a byte of each coordinate at a time (a side is at most 4096 cells).
    const uint64_t code = kSpreadByte.bits[cx & 255] | uint64_t(kSpreadByte.bits[cx >> 8]) << 16 |
                          uint64_t(kSpreadByte.bits[cy & 255]) << 1 | uint64_t(kSpreadByte.bits[cy >> 8]) << 17;
    marked_[code >> 6] |= uint64_t(1) << (code & 63);
}

// --- queries ---

inline bool WaterObject::cell_of(const Placing& at, float x, float y, int& cx, int& cy) {
    const float g = at.grid;
    // Written so that a value that is not a number fails every test.
    if (!(x >= 0.0f && y >= 0.0f && x / g < at.grid_w && y / g < at.grid_h)) return false;
    cx = int(x / g);
    cy = int(y / g);
    return cx < at.cells_w && cy < at.cells_h;
}

bool WaterObject::cell_of(float x, float y, int& cx, int& cy) const { return cell_of(placing(), x, y, cx, cy); }

void WaterObject::link(int32_t i, int cx, int cy) {
    heads_[cell_index(cx, cy)] = i;
    particles.cell_x[std::size_t(i)] = cx;
    particles.cell_y[std::size_t(i)] = cy;
}

bool WaterObject::blocks(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || solid_.empty()) return false;
    return (solid_[std::size_t(y) * row_words_ + std::size_t(x >> 6)] >> (x & 63)) & 1u;
}

void WaterObject::set_blocked(int x, int y, bool blocked) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || solid_.empty()) return;
    uint64_t& word = solid_[std::size_t(y) * row_words_ + std::size_t(x >> 6)];
    const uint64_t bit = uint64_t(1) << (x & 63);
    word = blocked ? word | bit : word & ~bit;
}

bool WaterObject::static_cell(int cx, int cy) const {
    if (cx < 0 || cy < 0 || cx >= grid_w_ || cy >= grid_h_ || static_flags_.empty()) return false;
    return static_flags_[cell_index(cx, cy)] != 0;
}

int32_t WaterObject::cell_head(int cx, int cy) const {
    if (cx < 0 || cy < 0 || cx >= grid_w_ || cy >= grid_h_ || heads_.empty()) return -1;
    return heads_[cell_index(cx, cy)];
}

template <typename Visit>
void WaterObject::scan_cells(float from, float to, int cells, Visit&& visit) const {
    if (!std::isfinite(from) || !std::isfinite(to) || cells <= 0) return;
    const float g = settings_.grid_size;
    // Steps before the first cell or past the last one would visit nothing: start and stop
    // within a cell of the grid, however far away the scan was asked for.
    const float low = -2.0f * g, high = float(cells + 2) * g;
    from = std::clamp(from, low, high);
    to = std::clamp(to, low, high);
    const int64_t first = int64_t(std::trunc(std::trunc(from / g) * g));
    const int64_t last = int64_t(std::trunc(std::ceil(to / g) * g));
    const int64_t step = int64_t(g);
    for (int64_t c = first; c <= last; c += step) {
        const int cell = int(float(c) / g);
        if (cell >= 0 && cell < cells) visit(cell);
    }
}

float WaterObject::submerged_fraction(float x, float y, float width, float height) const {
    const float area = width * height;
    if (!(area > 0.0f) || !std::isfinite(area) || heads_.empty()) return 0.0f;
    const float g = settings_.grid_size;
    float covered = 0.0f;
    scan_cells(x, x + width, grid_w_, [&](int cx) {
        scan_cells(y, y + height, grid_h_, [&](int cy) {
            const std::size_t c = cell_index(cx, cy);
            if (heads_[c] != -1 || static_flags_[c] != 0) covered += g * g;
        });
    });
    return covered / area;
}

float WaterObject::coverage(float x, float y, float width, float height) {
    return submerged_fraction(x, y, width, height);
}

void WaterObject::add_explosion(const dvec2d& centre, float radius) {
    if (!server_ || blasts_.empty()) return;
    if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(radius) || !(radius > 0.0f)) return;
    const Blast blast{centre.x, centre.y, radius};
    scan_cells(centre.x - radius, centre.x + radius, grid_w_, [&](int cx) {
        scan_cells(centre.y - radius, centre.y + radius, grid_h_, [&](int cy) {
            blasts_[cell_index(cx, cy)] = blast;
            if (blast_cells_.size() < blasts_.size()) blast_cells_.push_back(cell_index(cx, cy));
            blasts_pending_ = true;
        });
    });
}

void WaterObject::clear_static_cell(int x, int y) {
    if (!server_ || !game || !game->terrain().surface()) return;
    SDL_Surface* terrain = game->terrain().surface();
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || x >= terrain->w || y >= terrain->h) return;
    ColorRGBA c;
    {
        SurfaceLock lock(terrain);
        c = TerrainPixels(terrain).get(x, y);
    }
    // The blast freed static water; ground it carved away is open too.
    if (c == color_staticwater || !blocks_water(c)) set_blocked(x, y, false);
}

}  // namespace sph
