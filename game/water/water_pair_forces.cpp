// The pairs' forces: the stores that hold the pairs' records, and their sum into the particles'
// forces (the kernels of the chosen width).
#include <algorithm>

#include "game/water/water_kernels.h"
#include "game/water/water_object.h"

namespace sph {

void PairStore::make_room(std::size_t n) {
    const std::size_t wanted = size + n + 8;
    if (wanted <= j.size()) return;
    const std::size_t grown = std::max(wanted, 2 * j.size());
    j.resize(grown);
    for (auto* v : {&q, &nx, &ny, &dv_x, &dv_y}) v->resize(grown);
    density.resize(2 * grown);
    vis.resize(2 * grown);
    unit.resize(2 * grown);
}

Forces WaterObject::forces() {
    ParticleArrays& p = particles;
    return {pair_stores_.data(),   pair_store_.data(), pair_first_.data(), pair_count_.data(),
            pair_pressure_.data(), forces_.data(),     p.fx.data(),        p.fy.data()};
}

}  // namespace sph
