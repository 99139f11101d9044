// The water's kernels eight lanes at a time. This source alone is built for AVX2 (and not for
// FMA); its kernels run only where the processor has AVX2 (water_kernels chooses).
#include "game/water/water_kernels.h"
#include "game/water/water_motion_lanes.h"
#include "game/water/water_pair_forces_lanes.h"
#include "game/water/water_pair_search_lanes.h"

namespace {

// For each set of lanes, the lanes from the last set one to the first: what a permutation
// needs to move them to the front.
struct LastLaneFirst8 {
    alignas(32) int32_t lanes[256][8] = {};
    constexpr LastLaneFirst8() {
        for (unsigned set = 0; set < 256; ++set) {
            int taken = 0;
            for (int lane = 7; lane >= 0; --lane)
                if (set & (1u << lane)) lanes[set][taken++] = lane;
        }
    }
};
constexpr LastLaneFirst8 kLastLaneFirst8;

struct Lanes8 : LaneBasics<Lanes8, 8> {
    typedef float F __attribute__((vector_size(32)));
    typedef int32_t I __attribute__((vector_size(32)));
    typedef uint32_t U __attribute__((vector_size(32)));

    static F sqrt(F v) { return F(_mm256_sqrt_ps(__m256(v))); }
    static unsigned bits(I mask) { return unsigned(_mm256_movemask_ps(__m256(mask))); }
    static unsigned count(unsigned lanes) { return unsigned(_mm_popcnt_u32(lanes)); }
    template <class... C>
    static void pack(unsigned lanes, C... c) {
        const __m256i order = _mm256_load_si256(reinterpret_cast<const __m256i*>(kLastLaneFirst8.lanes[lanes]));
        (_mm256_storeu_si256(reinterpret_cast<__m256i*>(c.out), _mm256_permutevar8x32_epi32(__m256i(c.v), order)), ...);
    }
    static I gather(const uint32_t* words, I at, I asked) {
        return I(_mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(words), __m256i(at),
                                             __m256i(asked), 4));
    }
    static void store_xy(float* at, F x, F y) {
        const __m256 low = _mm256_unpacklo_ps(__m256(x), __m256(y)), high = _mm256_unpackhi_ps(__m256(x), __m256(y));
        _mm256_storeu_ps(at, _mm256_permute2f128_ps(low, high, 0x20));
        _mm256_storeu_ps(at + 8, _mm256_permute2f128_ps(low, high, 0x31));
    }
};

}  // namespace

namespace sph {

// The forces' (x, y) lanes are those of the other widths: built here, their operations read the
// pairs' terms from memory without a load of their own.
const WaterKernels kWaterKernels8{index_cells_in_lanes<Lanes8>, find_pairs<Lanes8>, add_forces<Lanes8>,
                                  find_pairs_and_add_forces<Lanes8>, move_in_lanes<Lanes8>};

}  // namespace sph
