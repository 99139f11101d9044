#pragma once
// The grid's cell index and the pair search over a lane type, for the kernel sources only
// (internal linkage, as water_lanes.h).
#include <algorithm>
#include <vector>

#include "game/water/water_kernels.h"
#include "game/water/water_lanes.h"
#include "game/water/water_pair_forces_lanes.h"

namespace {

// index_cells for whole vectors from particle `i` on, with the rows found before it; answers
// the first particle not taken.
template <class L>
std::size_t index_cells(const int32_t* cell_x, const int32_t* cell_y, int32_t* cells, std::size_t i, std::size_t n,
                        int grid_w, int& first_row, int& last_row) {
    using I = typename L::I;
    using U = typename L::U;
    const I none = L::splat(int32_t(-1)), w = L::splat(int32_t(grid_w));
    // Rows outside the grid are taken as -1: the greatest unsigned row, the least signed one.
    U first = U(none);
    I last = none;
    for (; i + L::kWidth <= n; i += L::kWidth) {
        const I cx = L::load(cell_x + i);
        const I placed = cx > none;
        const I cy = L::select(placed, L::load(cell_y + i), none);
        first = L::select(U(cy) < first, U(cy), first);
        last = L::select(cy > last, cy, last);
        L::store(cells + i, L::select(placed, cy * w + cx, none));
    }
    for (int lane = 0; lane < L::kWidth; ++lane) {
        if (first[lane] != ~uint32_t(0)) first_row = std::min(first_row, int(first[lane]));
        last_row = std::max(last_row, int(last[lane]));
    }
    return i;
}

// The whole vectors at width L, the rest one at a time.
template <class L>
std::pair<int, int> index_cells_in_lanes(const int32_t* cell_x, const int32_t* cell_y, int32_t* cells, std::size_t n,
                                         int grid_w, int grid_h) {
    int first_row = grid_h, last_row = -1;
    const std::size_t i = index_cells<L>(cell_x, cell_y, cells, 0, n, grid_w, first_row, last_row);
    index_cells<Lanes1>(cell_x, cell_y, cells, i, n, grid_w, first_row, last_row);
    return {first_row, last_row};
}

// Where a particle of a grid cell finds its partners of higher index, the particles being
// numbered in cell order: the row of cells below, then the rest of its own cell and the cell to
// its right; the row above and the cell to its left hold only lower ones. Each is one stretch of
// run places (the second starting past the particle); a row past the grid's edge is an empty one.
struct NeighbourRows {
    std::ptrdiff_t first[2], end[2];  // first[1] is the cell's first place
    std::size_t places;               // how many they hold at most
};

// Fills rows in place: a copy of the rows, written a field at a time and read in wider words,
// would wait for the stores.
inline void find_neighbour_rows(const sph::PairSearch& s, int cx, int cy, NeighbourRows& rows) {
    const std::ptrdiff_t grid_w = s.grid_w;
    const std::ptrdiff_t cell = std::ptrdiff_t(cy) * grid_w + cx;
    const std::ptrdiff_t left = cx > 0 ? -1 : 0, right = cx + 1 < s.grid_w ? 2 : 1;
    const bool below = cy + 1 < s.grid_h;
    const uint32_t* const start = s.run_start;
    rows.first[0] = below ? start[cell + grid_w + left] : 0;
    rows.end[0] = below ? start[cell + grid_w + right] : 0;
    rows.first[1] = start[cell];
    rows.end[1] = start[cell + right];
    rows.places = std::size_t(rows.end[0] - rows.first[0] + rows.end[1] - rows.first[1]);
}

// Finds the partners of higher index of particle i, at (xi, yi), in the order every sum over
// them adds: the row below, then i's own row, each from its last place to its first. Each
// stretch is read a vector of places at a time from its end; the last vector may reach before
// the stretch (into other cells or the pad), whose lanes are left out. The pairs among a vector
// are moved to the front of the lanes, last place first, and stored whole (the rows keep room
// for eight past the last pair), from first_pair on, with the velocity relative to each; answers
// the end of the particle's pairs.
template <class L>
inline __attribute__((always_inline)) std::size_t particle_pairs(const sph::PairSearch& s, const NeighbourRows& rows,
                                                                 int i, float xi_, float yi_, float vxi_, float vyi_,
                                                                 const sph::PairRows& out, std::size_t first_pair) {
    using F = typename L::F;
    constexpr int kWidth = L::kWidth;
    const F h2 = L::splat(s.h * s.h);
    const float* const run_x = s.run_x;
    const float* const run_y = s.run_y;
    const float* const run_vx = s.run_vx;
    const float* const run_vy = s.run_vy;
    std::size_t end_pair = first_pair;
    const F xi = L::splat(xi_), yi = L::splat(yi_), vxi = L::splat(vxi_), vyi = L::splat(vyi_);
    for (int r = 0; r < 2; ++r) {
        const std::ptrdiff_t first = r == 0 ? rows.first[0] : std::ptrdiff_t(i) + 1;
        for (std::ptrdiff_t end = rows.end[r]; end > first; end -= kWidth) {
            const std::ptrdiff_t at = end - kWidth;
            const F dx = xi - L::load(run_x + at);
            const F dy = yi - L::load(run_y + at);
            const F d2 = dx * dx + dy * dy;
            const unsigned lanes = L::bits(d2 < h2) & (L::kAll << std::max<std::ptrdiff_t>(first - at, 0));
            if (lanes == 0) continue;
            L::pack(lanes, Column{L::count_up(int32_t(at)), out.j + end_pair}, Column{dx, out.nx + end_pair},
                    Column{dy, out.ny + end_pair}, Column{vxi - L::load(run_vx + at), out.dv_x + end_pair},
                    Column{vyi - L::load(run_vy + at), out.dv_y + end_pair});
            end_pair += L::count(lanes);
        }
    }
    return end_pair;
}

// The pairs of the particles at run places begin..end, a cell at a time, into the store (the
// particles of one cell share their rows), each particle's noted by its index.
template <class L>
void find_pairs(const sph::PairSearch& s, std::size_t begin, std::size_t end_place, sph::PairStore& store) {
    // What the loops read of s, read once: a store to the pairs could otherwise change it.
    const float* const run_x = s.run_x;
    const float* const run_y = s.run_y;
    const float* const run_vx = s.run_vx;
    const float* const run_vy = s.run_vy;
    const uint32_t* const run_start = s.run_start;
    const std::size_t grid_w = std::size_t(s.grid_w);
    uint32_t *const store_of = s.store_of, *const first_of = s.first_of, *const count_of = s.count_of;
    std::size_t capacity = store.j.size(), size = store.size;
    sph::PairRows out(store);
    const uint32_t store_index = uint32_t(&store - s.stores);
    for (std::size_t k = begin; k < end_place;) {
        const int cx = s.cell_x[k], cy = s.cell_y[k];
        const std::size_t cell_end =
            std::min<std::size_t>(run_start[std::size_t(cy) * grid_w + std::size_t(cx) + 1], end_place);
        NeighbourRows rows;
        find_neighbour_rows(s, cx, cy, rows);
        for (; k < cell_end; ++k) {
            const int i = int(k);
            // Room for every place of the rows.
            if (size + rows.places + 8 > capacity) {
                store.size = size;
                store.make_room(rows.places);
                capacity = store.j.size();
                out = sph::PairRows(store);
            }
            const std::size_t end_pair =
                particle_pairs<L>(s, rows, i, run_x[k], run_y[k], run_vx[k], run_vy[k], out, size);
            pair_terms<L>(out, s.h, size, end_pair);
            s.pressure_of[i] = pair_pressure(out.density, size, end_pair);
            store_of[i] = store_index, first_of[i] = uint32_t(size);
            count_of[i] = uint32_t(end_pair - size);
            size = end_pair;
        }
    }
    store.size = size;
}

// The force pass on one thread in one go, in index order, a batch of particles at a time: each
// of the batch finds its pairs into the scratch store, which stays in the cache; the batch's
// pairs make their terms a whole vector at a time, each particle its pressure; then the batch
// adds their forces as add_forces does, in order. The work of a batch's particles is independent
// until then, which the processor overlaps. The rows are found again only when the cell
// changes. Answers the pairs found.
template <class L>
std::size_t find_pairs_and_add_forces(const sph::PairSearch& s, const sph::Forces& f, std::size_t n,
                                      sph::PairStore& scratch) {
    constexpr std::size_t kBatch = 32;
    const float *const x = s.run_x, *const y = s.run_y, *const vx = s.run_vx, *const vy = s.run_vy;
    const int32_t *const cell_x = s.cell_x, *const cell_y = s.cell_y;
    NeighbourRows rows{};
    std::size_t pairs = 0;
    int last_x = -1, last_y = -1;
    std::size_t ends[kBatch + 1];
    ends[0] = 0;
    sph::PairRows out(scratch);
    add_forces_start<L>(f, n);
    for (std::size_t batch = 0; batch < n; batch += kBatch) {
        const std::size_t count = std::min(kBatch, n - batch);
        std::size_t size = 0;
        for (std::size_t b = 0; b < count; ++b) {
            const std::size_t i = batch + b;
            const int cx = cell_x[i], cy = cell_y[i];
            if (cx >= 0) {
                if (cx != last_x || cy != last_y) find_neighbour_rows(s, cx, cy, rows), last_x = cx, last_y = cy;
                if (size + rows.places + 8 > scratch.j.size()) {
                    scratch.size = size;
                    scratch.make_room(rows.places);
                    out = sph::PairRows(scratch);
                }
                size = particle_pairs<L>(s, rows, int(i), x[i], y[i], vx[i], vy[i], out, size);
            }
            ends[b + 1] = size;
        }
        pairs += size;
        pair_terms<L>(out, s.h, 0, size);
        for (std::size_t b = 0; b < count; ++b)
            particle_forces(f, batch + b, out.j, out.vis, out.q, out.unit,
                            pair_pressure(out.density, ends[b], ends[b + 1]), ends[b], ends[b + 1]);
    }
    return pairs;
}

}  // namespace
