#pragma once
// The water's numeric kernels, each written once over a lane type (water_lanes.h) and compiled
// for one lane, four and, in a source of its own, eight; what each reads and writes, and the one
// place that chooses the width.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "game/water/water_object.h"

namespace sph {

// What the pair search reads and notes. The particles are numbered in cell order: a run place
// is a particle's index. The run arrays start at run place 0 and have a pad of eight places in
// front of it.
struct PairSearch {
    float h;  // interaction radius
    int grid_w, grid_h;
    const float *run_x, *run_y, *run_vx, *run_vy;
    const uint32_t* run_start;  // each grid cell's first run place, and one past the last cell's
    const int32_t *cell_x, *cell_y;
    // Each particle's store (its index among `stores`), first pair, count of pairs and pressure.
    const PairStore* stores;
    uint32_t *store_of, *first_of, *count_of;
    float* pressure_of;
};

// What adding the pairs' forces reads and writes. A force under way is one (x, y) in `forces`.
struct Forces {
    const PairStore* stores;
    const uint32_t *store_of, *first, *count;
    const float* pressure;
    float* forces;
    float *fx, *fy;
};

// What moving the particles reads and writes, once for a pass; the arrays by their own pointers,
// so that a store to one does not reload another.
struct Motion {
    float ts, w, h;
    const uint64_t* solid;  // null without a mask
    std::size_t row_words;
    bool stirred, team;
    Placing at;
    // The places and velocities as the sort left them, and the particles' own, which the motion
    // writes.
    const float* __restrict from_x, * __restrict from_y, * __restrict from_vx, * __restrict from_vy;
    float* __restrict x, * __restrict y, * __restrict vx, * __restrict vy;
    float* __restrict fx, * __restrict fy, * __restrict prev_x, * __restrict prev_y;
    int32_t* __restrict cell_x, * __restrict cell_y;
    const Blast* blasts;  // each grid cell's blast
    uint64_t* marked;     // the occupancy bits, in the tree's Morton order
};

struct WaterKernels {
    // Notes each of the n particles' grid cell in cells (-1 outside the grid); answers the first
    // and the last row that hold particles (last < first for none).
    std::pair<int, int> (*index_cells)(const int32_t* cell_x, const int32_t* cell_y, int32_t* cells, std::size_t n,
                                       int grid_w, int grid_h);
    // Finds the pairs of the particles at run places begin..end into the store, a cell at a time,
    // and makes their records.
    void (*find_pairs)(const PairSearch& s, std::size_t begin, std::size_t end, PairStore& store);
    // Adds the pairs' forces to the n particles' (one thread, in index order).
    void (*add_forces)(const Forces& f, std::size_t n);
    // Both at once on one thread, particle by particle in index order, through a scratch store
    // (the stores and counts of s and f are not used); answers the pairs found. The same bits as
    // find_pairs then add_forces.
    std::size_t (*find_pairs_and_add_forces)(const PairSearch& s, const Forces& f, std::size_t n, PairStore& scratch);
    // Moves the particles begin..end, notes their cells, marks their occupancy and lets the
    // blasts push them.
    void (*move)(const Motion& m, std::size_t begin, std::size_t end);
};

// The kernels at the widest width up to `lanes` (8, 4 or 1) that the processor runs.
const WaterKernels& water_kernels(int lanes);

// Each width's kernels. Those of eight lanes run only where the processor has AVX2.
extern const WaterKernels kWaterKernels1, kWaterKernels4, kWaterKernels8;

}  // namespace sph
