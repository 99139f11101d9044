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

// The partners of higher index of each particle in the order every sum over them adds: the
// neighbour cells from the last to the first, each cell's particles in ascending order (a cell's
// run descends, and is walked from its end). The particles of one cell share their neighbour
// rows, and each row's cells are one stretch of places: the stretches are cut into groups of a
// vector's places from their ends, and the pairs among a group moved to the front of the lanes,
// last place first, and stored whole (the store keeps room for eight past its last pair).
template <class L>
void find_pairs(const sph::PairSearch& s, std::size_t begin, std::size_t end_place, sph::PairStore& store) {
    using F = typename L::F;
    using I = typename L::I;
    constexpr int kWidth = L::kWidth;
    const F h2 = L::splat(s.h * s.h);
    // What the loops read of s, read once: a store to the pairs could otherwise change it.
    const float* const run_x = s.run_x;
    const float* const run_y = s.run_y;
    const float* const run_vx = s.run_vx;
    const float* const run_vy = s.run_vy;
    const int32_t* const run_i = s.run_i;
    const uint32_t* const run_start = s.run_start;
    const int grid_w = s.grid_w, grid_h = s.grid_h;
    const float h = s.h;
    uint32_t *const store_of = s.store_of, *const first_of = s.first_of, *const count_of = s.count_of;
    // A group's first place and the lanes that belong to its row's stretch.
    struct Group {
        std::ptrdiff_t at;
        unsigned lanes;
    };
    std::vector<Group> groups;
    std::size_t capacity = store.j.size(), size = store.size;
    sph::PairRows out(store);
    const uint32_t store_index = uint32_t(&store - s.stores);
    auto cell = [&](int cx, int cy) { return std::size_t(cy) * std::size_t(grid_w) + std::size_t(cx); };
    for (std::size_t k = begin; k < end_place;) {
        const std::size_t first_i = std::size_t(run_i[k]);
        const int cx = s.cell_x[first_i], cy = s.cell_y[first_i];
        const std::size_t cell_end = std::min<std::size_t>(run_start[cell(cx, cy) + 1], end_place);
        const int x0 = std::max(cx - 1, 0), x1 = std::min(cx + 1, grid_w - 1);
        const int y0 = std::max(cy - 1, 0), y1 = std::min(cy + 1, grid_h - 1);
        std::ptrdiff_t firsts[3], ends[3];
        const int rows = y1 - y0 + 1;
        std::size_t places = 0;
        for (int r = 0; r < rows; ++r) {
            firsts[r] = std::ptrdiff_t(run_start[cell(x0, y1 - r)]);
            ends[r] = std::ptrdiff_t(run_start[cell(x1, y1 - r) + 1]);
            places += std::size_t(ends[r] - firsts[r]);
        }
        // Each row ends in at most one group that is not full; places before a stretch's first
        // belong to other cells (or are the pad).
        if (groups.size() < places / kWidth + 3) groups.resize(2 * (places / kWidth + 3));
        Group* groups_end = groups.data();
        for (int r = 0; r < rows; ++r) {
            const std::ptrdiff_t first = firsts[r];
            std::ptrdiff_t end = ends[r];
            for (; end - first >= kWidth; end -= kWidth) *groups_end++ = {end - kWidth, L::kAll};
            if (end > first) *groups_end++ = {end - kWidth, L::kAll << (kWidth - (end - first))};
        }
        for (; k < cell_end; ++k) {
            const int i = run_i[k];
            const std::size_t first_pair = size;
            std::size_t end_pair = first_pair;
            // Room for every place of the rows.
            if (first_pair + places + 8 > capacity) {
                store.size = size;
                store.make_room(places);
                capacity = store.j.size();
                out = sph::PairRows(store);
            }
            const F xi = L::splat(run_x[k]), yi = L::splat(run_y[k]);
            const I iv = L::splat(int32_t(i));
            for (const Group* g = groups.data(); g != groups_end; ++g) {
                const F dx = xi - L::load(run_x + g->at);
                const F dy = yi - L::load(run_y + g->at);
                const F d2 = dx * dx + dy * dy;
                const I j = L::load(run_i + g->at);
                const unsigned lanes = L::bits((d2 < h2) & (j > iv)) & g->lanes;
                if (lanes == 0) continue;
                L::pack(lanes, Column{j, out.j + end_pair}, Column{d2, out.q + end_pair}, Column{dx, out.nx + end_pair},
                        Column{dy, out.ny + end_pair}, Column{L::load(run_vx + g->at), out.vj_x + end_pair},
                        Column{L::load(run_vy + g->at), out.vj_y + end_pair});
                end_pair += L::count(lanes);
            }
            pair_records<L>(out, h, run_vx[k], run_vy[k], first_pair, end_pair);
            store_of[i] = store_index, first_of[i] = uint32_t(first_pair);
            count_of[i] = uint32_t(end_pair - first_pair);
            size = end_pair;
        }
    }
    store.size = size;
}

}  // namespace
