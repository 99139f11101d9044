// The water's kernels one lane and four lanes at a time, and the choice of width.
#include "game/water/water_kernels.h"

#include "game/water/water_motion_lanes.h"
#include "game/water/water_pair_forces_lanes.h"
#include "game/water/water_pair_search_lanes.h"

namespace sph {

const WaterKernels kWaterKernels1{index_cells_in_lanes<Lanes1>, find_pairs<Lanes1>, add_forces<Lanes1>,
                                  find_pairs_and_add_forces<Lanes1>, move_in_lanes<Lanes1>};
const WaterKernels kWaterKernels4{index_cells_in_lanes<Lanes4>, find_pairs<Lanes4>, add_forces<Lanes4>,
                                  find_pairs_and_add_forces<Lanes4>, move_in_lanes<Lanes4>};

const WaterKernels& water_kernels(int lanes) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (lanes >= 8 && avx2) return kWaterKernels8;
    return lanes >= 4 ? kWaterKernels4 : kWaterKernels1;
}

}  // namespace sph
