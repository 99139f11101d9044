#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/geometry.h"
#include "engine/core/scoped_link.h"
#include "game/base/qg_object.h"
#include "game/terrain/qg_level.h"
#include "game/terrain/quadtree.h"

class QGEventHandler;
struct SDL_Surface;

namespace sph {

struct Forces;

// Most particles the settings may ask for: the arrays are reserved for all of them.
constexpr int kParticleLimit = 1 << 20;
// Largest interaction radius or grid cell: a level is at most 4096 pixels a side.
constexpr float kCellLimit = 4096.0f;
// Pixels per second squared, downwards.
constexpr float kGravity = 9.81f;

// The simulation's settings, config\server.ini [physics], as rows: type, member, key, default,
// least and greatest usable value. A value outside (or not a number) is replaced by the default
// when loaded.
#define SPH_WATER_SETTINGS(X)                                                                               \
    X(float, particle_size, "particleSize", 16.0f, 1, kCellLimit)        /* interaction radius h, pixels */ \
    X(float, grid_size, "particleGridSize", 16.0f, 1, kCellLimit)        /* neighbour-grid cell, pixels */  \
    X(int, quadtree_size, "particleQuadtreeSize", 8, 1, int(kCellLimit)) /* occupancy cell, pixels */       \
    X(int, max_particles, "maxWaterParticles", 1024, 0, kParticleLimit)

struct WaterSettings {
#define SPH_WATER_SETTING_MEMBER(type, member, key, fallback, least, most) type member = fallback;
    SPH_WATER_SETTINGS(SPH_WATER_SETTING_MEMBER)
#undef SPH_WATER_SETTING_MEMBER

    static WaterSettings load();
    // Replaces unusable values by the defaults; answers how many it replaced.
    int sanitize();
};

// The particle pairs within the interaction radius that one thread of the force pass found (a
// team's thread all of its stretch's, one thread alone a batch of particles' at a time), each
// from its lower index i, one array per quantity: a particle's pairs are one stretch of them, in
// the order its sums add them. Past the stretches the arrays keep room for a vector of eight.
struct PairStore {
    std::vector<uint32_t> j;
    std::vector<float> q;
    std::vector<float> nx, ny;      // the offset from j to i, while the records are made
    std::vector<float> dv_x, dv_y;  // the velocity less the partner's, while the records are made
    std::vector<float> density;     // the density terms w^3, w^4 side by side, while the records are made
    // Two floats a pair, x then y, so that the forces add both at once: the viscosity I * n (+0
    // when the pair does not approach) and the unit vector n from j towards i (unit).
    std::vector<float> vis, unit;
    std::size_t size = 0;

    // Room for n more pairs and a vector of eight beyond them.
    void make_room(std::size_t n);
};

// The arrays of a store where they stand until it makes room again.
struct PairRows {
    uint32_t* j;
    float *q, *nx, *ny, *dv_x, *dv_y, *density, *vis, *unit;

    explicit PairRows(PairStore& s)
        : j(s.j.data()),
          q(s.q.data()),
          nx(s.nx.data()),
          ny(s.ny.data()),
          dv_x(s.dv_x.data()),
          dv_y(s.dv_y.data()),
          density(s.density.data()),
          vis(s.vis.data()),
          unit(s.unit.data()) {}
};

// The particles, one array per quantity; index = particle number. Each step's force pass numbers
// them anew in grid cell order (those outside the grid last), each cell's keeping their order.
struct ParticleArrays {
    std::vector<int32_t> cell_x, cell_y;
    std::vector<float> x, y, prev_x, prev_y, vx, vy, fx, fy;

    std::size_t size() const { return x.size(); }
    void reserve(std::size_t n);
    void resize(std::size_t n);
};

// A blast written to the grid cells it reaches: it pushes the particles of those cells in the
// next step. A radius of 0 is no blast.
struct Blast {
    float x = 0, y = 0, radius = 0;
};

// What placing a point in the grid and in the occupancy tree takes, read once for a pass.
struct Placing {
    float grid, grid_w, grid_h;  // cell side, cells across and down
    int cells_w, cells_h;
    float tree_cell, tree_side;  // occupancy cell side, cells a side
    uint32_t side;
};

// The level's free water. On the server it runs particles (smoothed-particle hydrodynamics with a
// pair relaxation) over the level's solid mask and static water, fed by sources at the edges of
// the static water, and publishes where the water is as an occupancy quadtree of q x q pixel
// cells, the one synchronised field. A client holds no particles: it decodes the received
// occupancy and, with drawing services, hands it to its renderer; headless it only keeps it.
//
// The parallel passes (the solid mask's rows, the pair search, the motion) write nothing that
// another thread writes but the occupancy bits: mask rows own whole words, each thread searches
// one stretch of the sorted particles into a pair store of its own and moves one stretch of the
// particles, and the bits are set by atomic ORs, whose order changes nothing. The pairs' forces
// are added, and each cell's last particle noted, on one thread in index order (one thread alone
// finds each particle's pairs as it goes, with the same sums in the same order). A step therefore
// gives the same bits whatever the number of threads; the force pass and the motion take a team
// only while timing finds it faster than one thread.
class WaterObject : public QGObject, public LevelWater {
public:
    // The terrain is the level's surface (the session's terrain when level is null). Settings
    // are read from the ini.
    WaterObject(GameSession* game, unsigned int entity_id, QGLevel* level);
    WaterObject(GameSession* game, unsigned int entity_id, QGLevel* level, WaterSettings settings);
    ~WaterObject() override;

    // The occupancy bytes: u32 count and the bytes, no interpolation.
    void sync_fields() override;
    // Each occupancy replaces the last: a peer on a thin link gets the newest at its pace.
    RecordKind record_kind() const override { return RecordKind::State; }
    // CreateWaterObject {u32 entity id}.
    void write_creation_event(QGEvent& event) const override;
    bool updates_on_client() const override { return false; }
    bool updates_while_paused() const override { return false; }
    // Server: one step of 0.04 s whatever dt is.
    void update(float dt) override;
    // Client: a newly received occupancy is decoded (and handed to the drawing services).
    void update_sprite() override;

    // How much of the box is water: every grid cell it touches that holds a particle or is
    // static water counts whole, so the answer can exceed 1. 0 for a box of no area.
    float submerged_fraction(float x, float y, float width, float height) const;
    // Particles in the square of half-side radius around the centre are pushed away from it in
    // the next step. Cells outside the grid are skipped.
    void add_explosion(const dvec2d& centre, float radius) override;
    // A carved pixel that is static water, or no longer solid ground, lets particles through.
    void clear_static_cell(int x, int y) override;

    // Adds a particle at rest at the point (as a source does), linked into its cell. False when
    // the table is full or the point is not a number.
    bool add_particle(float x, float y);

    const WaterSettings& settings() const { return settings_; }
    int level_width() const { return width_; }
    int level_height() const { return height_; }
    int grid_width() const { return grid_w_; }
    int grid_height() const { return grid_h_; }
    int top_line() const { return top_line_; }
    // Side of the occupancy tree in cells (2^depth).
    uint32_t tree_side() const { return uint32_t(1) << occupancy_tree_.depth(); }
    // The current occupancy: built by the server's step, decoded from the stream on a client.
    const Quadtree<bool>& occupancy() const;
    // Whether the solid mask blocks the pixel (outside the level: false).
    bool blocks(int x, int y) const;
    bool static_cell(int cx, int cy) const;
    // The last particle placed in the grid cell, -1 for none or outside the grid.
    int32_t cell_head(int cx, int cy) const;
    // Source points in list order.
    const std::vector<ivec2d>& sources() const { return sources_; }
    // The pairs the last step's force pass found.
    std::size_t pair_count() const { return pairs_; }

    // The widest vectors the water's kernels take: 8 lanes (where the processor has AVX2, else
    // 4), 4 or 1. Every width gives the same bits.
    int lanes = 8;

    ParticleArrays particles;
    // The serialized current occupancy tree: what is sent.
    std::vector<unsigned char> occupancy_bytes;

private:
    void setup_server(SDL_Surface* terrain);
    void build_solid_mask(SDL_Surface* terrain);
    void seed_particles(SDL_Surface* terrain);
    void find_static_water(SDL_Surface* terrain);
    void run_sources();
    // The force pass: the particles are renumbered in grid cell order, each finds its pairs, and
    // the pairs' forces are added in index order. A team searches, each thread a stretch, and one
    // thread adds the forces; one thread does both at once, particle by particle.
    void compute_forces(int threads);
    // The threads of the next step's parallel passes, and the time the passes took on them.
    int force_threads(int n);
    void time_force_pass(int threads, int n, double ns);
    // Sorts the particles into the runs and renumbers them in run order; for a team, notes that
    // those outside the grid have no pairs.
    void sort_by_cell(bool team);
    // An array of the particles in the sort's new order.
    template <typename T>
    void renumber(std::vector<T>& v, std::vector<T>& scratch) const;
    // What the force kernels read and write.
    Forces forces();
    // Moves the particles (parallel) and files them in their cells.
    void integrate(int threads);
    // Takes back the blasts written to the grid.
    void clear_blasts();
    void publish_occupancy();
    // Writes the stream of the tree's square of side 2^height whose cells' Morton codes start at
    // first.
    void write_square(BitWriter& out, uint64_t first, int height) const;

    Placing placing() const;
    // The grid cell of a point, false outside the grid (or not a number).
    bool cell_of(float x, float y, int& cx, int& cy) const;
    static bool cell_of(const Placing& at, float x, float y, int& cx, int& cy);
    void link(int32_t i, int cx, int cy);
    // Calls visit(cell) for each grid column (or row) the stepped scan from..to meets, as the
    // blast and submersion scans walk cells, skipping those outside 0..cells-1.
    template <typename Visit>
    void scan_cells(float from, float to, int cells, Visit&& visit) const;
    // Marks the occupancy cell of a seeded point inside the tree (the motion marks those of the
    // moved particles).
    void mark_cell(const Placing& at, float x, float y);
    // submerged_fraction as the physics' coverage delegate.
    float coverage(float x, float y, float width, float height);
    std::size_t cell_index(int cx, int cy) const { return std::size_t(cy) * std::size_t(grid_w_) + std::size_t(cx); }
    void set_blocked(int x, int y, bool blocked);

    // The water's place in the session's terrain, which ends with it.
    ScopedLink terrain_link_;
    WaterSettings settings_;
    float time_step_ = 0.04f;
    float previous_time_step_ = 0.04f;
    int width_ = 0, height_ = 0;
    int grid_w_ = 0, grid_h_ = 0;
    int top_line_ = 0;

    std::vector<ivec2d> sources_;
    // One bit per pixel; every row starts a new word, so rows never share one.
    std::vector<uint64_t> solid_;
    std::size_t row_words_ = 0;
    std::vector<int32_t> static_flags_;
    std::vector<int32_t> heads_;
    std::vector<Blast> blasts_;
    // The cells a blast of this step was written to, cleared after the motion.
    std::vector<std::size_t> blast_cells_;
    bool blasts_pending_ = false;

    // The particles are renumbered by the sort in grid cell order, each cell's run keeping their
    // order: a particle's index is its run place, and cell c's run starts at run_start_[c] and ends
    // where the next one starts. The run arrays hold their places and velocities in the new order
    // (the particles' own arrays are written by the motion, which reads these); run place k is
    // element kRunPad + k: the pad in front lets the pair search read eight places ending at any
    // place without leaving the arrays.
    static constexpr std::size_t kRunPad = 8;
    std::vector<float> run_x_, run_y_, run_vx_, run_vy_;
    // The particles' grid cells in run order, for the search (the motion writes the particles' own).
    std::vector<int32_t> run_cell_x_, run_cell_y_;
    std::vector<uint32_t> run_start_;
    std::size_t placed_ = 0;  // the particles in the grid, the first ones
    // Each new index's old one, and the arrays the renumbering writes before they take a
    // particle array's place.
    std::vector<uint32_t> order_;
    std::vector<float> force_scratch_;
    // Whether the last motion left forces (a blast's push).
    bool pushed_ = false;
    // Each particle's grid cell as the sort found it, until the motion.
    std::vector<int32_t> cells_;
    // The force pass's pairs: a store per thread, and each particle's store, first pair and count
    // (a team's search); one thread's scratch is the first store.
    std::vector<PairStore> pair_stores_;
    std::vector<uint32_t> pair_store_;
    std::vector<uint32_t> pair_first_, pair_count_;
    std::vector<float> pair_pressure_;
    std::size_t pairs_ = 0;
    // The forces while the pairs' shares are added, x and y of each particle side by side.
    std::vector<float> forces_;
    // Occupancy cells marked in the current step (server): a bit per cell, in the tree's Morton
    // order.
    std::vector<uint64_t> marked_;

    // The force pass's measured pace (nanoseconds per particle, 0 until timed) on one thread and
    // on the team, and when to try the slower choice again.
    struct Pace {
        double single_ns = 0, team_ns = 0;
        int steps = 0;
        int probe_after = 64;
        bool probing = false;
    };
    Pace pace_;

    // The states of the tree's squares of 64 cells and more (0 clear, 1 set, 2 mixed), a level of
    // squares after another from 64 cells, each level in Morton order.
    std::vector<uint8_t> square_states_;
    std::vector<std::size_t> level_starts_;
    // The server publishes the stream; its tree is decoded from it when asked for.
    mutable Quadtree<bool> occupancy_tree_;
    mutable bool tree_stale_ = false;
    bool fresh_bytes_ = false;
    bool server_ = false;
};

// The water team's idle threads should sleep, not spin: on a machine whose cores other programs
// (other matches) keep busy, spinning threads take the time the working ones need. The OpenMP
// runtime reads its wait policy from the environment once, as it is loaded, before main; so a
// program that steps the water calls this first thing in main, and it starts the program again
// with OMP_WAIT_POLICY=passive, unless the environment names a policy already.
void restart_with_passive_omp_wait(char** argv);

// CreateWaterObject: a client builds the water of its current level.
void create_water_object_action(QGEventHandler& handler, const IdRecord& record);

}  // namespace sph
