// The force pass's grid and pair search: the particles sorted by grid cell, then each finds its
// pairs (the kernels of the chosen width).
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "game/water/water_kernels.h"
#include "game/water/water_object.h"

namespace sph {

void WaterObject::compute_forces(int threads) {
    sort_by_cell(threads > 1);
    const ParticleArrays& p = particles;
    // A store for each thread of the team, or the one thread's scratch.
    if (pair_stores_.size() < std::size_t(threads)) pair_stores_.resize(std::size_t(threads));
    const PairSearch search{settings_.particle_size,
                            grid_w_,
                            grid_h_,
                            run_x_.data() + kRunPad,
                            run_y_.data() + kRunPad,
                            run_vx_.data() + kRunPad,
                            run_vy_.data() + kRunPad,
                            run_start_.data(),
                            run_cell_x_.data(),
                            run_cell_y_.data(),
                            pair_stores_.data(),
                            pair_store_.data(),
                            pair_first_.data(),
                            pair_count_.data(),
                            pair_pressure_.data()};
    const WaterKernels& kernels = water_kernels(lanes);
    forces_.resize(2 * p.size());
    if (threads == 1) {
        // One thread finds each particle's pairs as it adds their forces: they never leave the cache.
        pairs_ = kernels.find_pairs_and_add_forces(search, forces(), p.size(), pair_stores_[0]);
        return;
    }
    for (PairStore& store : pair_stores_) store.size = 0;
    const std::size_t placed = placed_;
    // Each thread takes one stretch of places: a particle's pairs do not depend on which.
#pragma omp parallel num_threads(threads)
    {
        const std::size_t t = std::size_t(omp_get_thread_num()), team = std::size_t(omp_get_num_threads());
        kernels.find_pairs(search, placed * t / team, placed * (t + 1) / team, pair_stores_[t]);
    }
    pairs_ = 0;
    for (const PairStore& store : pair_stores_) pairs_ += store.size;
    kernels.add_forces(forces(), p.size());
}

void WaterObject::sort_by_cell(bool team) {
    // A counting sort that fills each cell's run from its end with the particles from the last, so
    // that a run keeps their order; the particles are then renumbered in run order, those outside
    // the grid last. Only the rows that hold particles and those next to them are counted: the
    // searches read no other run, nor past where the row after them starts.
    ParticleArrays& p = particles;
    const std::size_t n = p.size();
    cells_.resize(n);
    const auto [first_row, last_row] =
        water_kernels(lanes).index_cells(p.cell_x.data(), p.cell_y.data(), cells_.data(), n, grid_w_, grid_h_);
    const bool any = first_row <= last_row;
    const std::size_t lo = any ? cell_index(0, std::max(first_row - 1, 0)) : 0;
    const std::size_t hi = any ? cell_index(0, std::min(last_row + 2, grid_h_)) : 0;
    run_start_.resize(heads_.size() + 1);
    std::fill(run_start_.begin() + std::ptrdiff_t(lo), run_start_.begin() + std::ptrdiff_t(hi) + 1, 0u);
    const int32_t* __restrict cells = cells_.data();
    for (std::size_t i = 0; i < n; ++i)
        if (const int32_t c = cells[i]; c >= 0) ++run_start_[std::size_t(c)];
    std::partial_sum(run_start_.begin() + std::ptrdiff_t(lo), run_start_.begin() + std::ptrdiff_t(hi) + 1,
                     run_start_.begin() + std::ptrdiff_t(lo));
    placed_ = run_start_[hi];
    const std::size_t places = kRunPad + n;
    for (auto* v : {&run_x_, &run_y_, &run_vx_, &run_vy_}) {
        v->resize(places);
        std::fill_n(v->begin(), kRunPad, NAN);
    }
    order_.resize(n);
    for (auto* v : {&run_cell_x_, &run_cell_y_}) v->resize(n);
    // The arrays by their own pointers, so that a store to one does not reload another.
    const float* __restrict x = p.x.data(), * __restrict y = p.y.data();
    const float* __restrict vx = p.vx.data(), * __restrict vy = p.vy.data();
    const int32_t* __restrict cell_x = p.cell_x.data(), * __restrict cell_y = p.cell_y.data();
    uint32_t* __restrict start = run_start_.data();
    uint32_t* __restrict order = order_.data();
    float* __restrict run_x = run_x_.data() + kRunPad, * __restrict run_y = run_y_.data() + kRunPad;
    float* __restrict run_vx = run_vx_.data() + kRunPad, * __restrict run_vy = run_vy_.data() + kRunPad;
    int32_t* __restrict run_cell_x = run_cell_x_.data(), * __restrict run_cell_y = run_cell_y_.data();
    std::size_t outside = n;
    for (std::size_t i = n; i-- > 0;) {
        const int32_t c = cells[i];
        const std::size_t k = c >= 0 ? --start[std::size_t(c)] : --outside;
        order[k] = uint32_t(i);
        run_x[k] = x[i];
        run_y[k] = y[i];
        run_vx[k] = vx[i];
        run_vy[k] = vy[i];
        run_cell_x[k] = cell_x[i];
        run_cell_y[k] = cell_y[i];
    }
    // The motion writes every previous place before it reads one, and leaves a force only where
    // a blast pushed.
    if (pushed_)
        for (auto* v : {&p.fx, &p.fy}) renumber(*v, force_scratch_);
    // The team's search notes the pairs of every particle in the grid; those outside it have none.
    if (team) {
        for (auto* v : {&pair_store_, &pair_first_, &pair_count_}) {
            v->resize(n);
            std::fill(v->begin() + std::ptrdiff_t(placed_), v->end(), 0u);
        }
        pair_pressure_.resize(n);
    }
}

template <typename T>
void WaterObject::renumber(std::vector<T>& v, std::vector<T>& scratch) const {
    const std::size_t n = v.size();
    // The scratch becomes the array: it keeps the room reserved for every particle.
    scratch.reserve(v.capacity());
    scratch.resize(n);
    const uint32_t* __restrict order = order_.data();
    const T* __restrict from = v.data();
    T* __restrict to = scratch.data();
    for (std::size_t k = 0; k < n; ++k) to[k] = from[order[k]];
    v.swap(scratch);
}

}  // namespace sph
