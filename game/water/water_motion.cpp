// The motion: every particle moved on its own (the kernels of the chosen width), then filed in
// its grid cell; and the blasts taken back once they have pushed.
#include <omp.h>

#include <algorithm>

#include "game/water/water_kernels.h"
#include "game/water/water_object.h"

namespace sph {

void WaterObject::integrate(int threads) {
    ParticleArrays& p = particles;
    const std::size_t n = p.size();
    const bool team = threads > 1;
    // Each particle moves on its own; the cells' last particles, which particles share, are set
    // in index order after the pass. Only cells that hold a particle (as the sort found them)
    // hold a last one.
    for (std::size_t i = 0; i < n; ++i)
        if (const int32_t c = cells_[i]; c >= 0) heads_[std::size_t(c)] = -1;
    const Motion m{time_step_,
                   float(width_),
                   float(height_),
                   solid_.empty() ? nullptr : solid_.data(),
                   row_words_,
                   blasts_pending_,
                   team,
                   placing(),
                   run_x_.data() + kRunPad,
                   run_y_.data() + kRunPad,
                   run_vx_.data() + kRunPad,
                   run_vy_.data() + kRunPad,
                   p.x.data(),
                   p.y.data(),
                   p.vx.data(),
                   p.vy.data(),
                   p.fx.data(),
                   p.fy.data(),
                   p.prev_x.data(),
                   p.prev_y.data(),
                   p.cell_x.data(),
                   p.cell_y.data(),
                   blasts_.data(),
                   marked_.data()};
    const WaterKernels& kernels = water_kernels(lanes);
#pragma omp parallel num_threads(threads) if (team)
    {
        const std::size_t t = std::size_t(omp_get_thread_num()), count = std::size_t(omp_get_num_threads());
        kernels.move(m, n * t / count, n * (t + 1) / count);
    }
    for (std::size_t i = 0; i < n; ++i)
        if (p.cell_x[i] >= 0) heads_[cell_index(p.cell_x[i], p.cell_y[i])] = int32_t(i);
    pushed_ = blasts_pending_;
    clear_blasts();
}

void WaterObject::clear_blasts() {
    // Past as many cells as the grid has, the list stops and the whole grid is cleared.
    if (blast_cells_.size() >= blasts_.size()) std::fill(blasts_.begin(), blasts_.end(), Blast{});
    else
        for (const std::size_t c : blast_cells_) blasts_[c] = Blast{};
    blast_cells_.clear();
    blasts_pending_ = false;
}

}  // namespace sph
