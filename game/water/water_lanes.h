#pragma once
// The vector lanes the water's kernels are written over, for the kernel sources only: one lane
// (scalar), four (SSE2, part of every x86-64) and, in a source of its own built for AVX2, eight.
// A lane type gives the vectors F, I and U (float, int32 and uint32, one element a lane), whose
// operators are lane-wise IEEE operations (the sources are built without FP contraction, so none
// of them fuses), and the few operations the operators do not offer. Everything here has internal
// linkage: a source built for a wider instruction set never lends its code to another.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace {

// A vector and where its lanes are packed.
template <class V, class T>
struct Column {
    V v;
    T* out;
};
// Spelled out for compilers without deduction from an aggregate's members (clang 14).
template <class V, class T>
Column(V, T*) -> Column<V, T>;

// What every width does the same way.
template <class Self, int Width>
struct LaneBasics {
    static constexpr int kWidth = Width;
    // All lanes set.
    static constexpr unsigned kAll = (1u << Width) - 1;

    // Self's vectors (only known once Self is whole, hence the defaulted parameter).
    template <class S = Self>
    static inline __attribute__((always_inline)) auto load(const float* p) {
        return load_as<typename S::F>(p);
    }
    template <class S = Self>
    static inline __attribute__((always_inline)) auto load(const int32_t* p) {
        return load_as<typename S::I>(p);
    }
    // a in the lanes where the mask m (of a comparison: all ones or none) is set, else b.
    template <class M, class V>
    static inline __attribute__((always_inline)) V select(M m, V a, V b) {
        return m ? a : b;
    }
    template <class V, class T>
    static inline __attribute__((always_inline)) void store(T* p, V v) {
        __builtin_memcpy(p, &v, sizeof v);
    }
    // Every lane v, -0 and NaN kept (v + 0 would turn -0 into +0).
    template <class S = Self>
    static inline __attribute__((always_inline)) auto splat(float v) {
        return v - typename S::F{};
    }
    template <class S = Self>
    static inline __attribute__((always_inline)) auto splat(int32_t v) {
        return v + typename S::I{};
    }
    template <class S = Self>
    static inline __attribute__((always_inline)) auto splat(uint32_t v) {
        return v + typename S::U{};
    }
    // The ints first, first + 1, ... in the lanes' order.
    template <class S = Self>
    static inline __attribute__((always_inline)) auto count_up(int32_t first) {
        typename S::I v;
        for (int lane = 0; lane < Width; ++lane) v[lane] = first + lane;
        return v;
    }

private:
    template <class V, class T>
    static inline __attribute__((always_inline)) V load_as(const T* p) {
        V v;
        __builtin_memcpy(&v, p, sizeof v);
        return v;
    }
};

struct Lanes1 : LaneBasics<Lanes1, 1> {
    typedef float F __attribute__((vector_size(4)));
    typedef int32_t I __attribute__((vector_size(4)));
    typedef uint32_t U __attribute__((vector_size(4)));

    static F sqrt(F v) { return F{_mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(v[0])))}; }
    static unsigned bits(I mask) { return unsigned(mask[0]) & 1u; }
    static unsigned count(unsigned lanes) { return lanes; }
    // Each column's lanes set in `lanes`, from the last to the first, stored from its out on; up
    // to a vector's length may be written (what lies past the set lanes is left over).
    template <class... C>
    static void pack(unsigned, C... c) {
        ((c.out[0] = std::remove_reference_t<decltype(c.out[0])>(c.v[0])), ...);
    }
    // The 32-bit words at the lanes' indexes, 0 in the lanes not asked for.
    static I gather(const uint32_t* words, I at, I asked) { return I{asked[0] ? int32_t(words[at[0]]) : 0}; }
    // The x and y of the lanes' pairs, as (x, y) in the lanes' order.
    static void store_xy(float* at, F x, F y) { at[0] = x[0], at[1] = y[0]; }
};

// SSE2 has neither a gather nor a lane permutation by a vector: both go lane by lane.
struct Lanes4 : LaneBasics<Lanes4, 4> {
    typedef float F __attribute__((vector_size(16)));
    typedef int32_t I __attribute__((vector_size(16)));
    typedef uint32_t U __attribute__((vector_size(16)));

    static F sqrt(F v) { return F(_mm_sqrt_ps(__m128(v))); }
    static unsigned bits(I mask) { return unsigned(_mm_movemask_ps(__m128(mask))); }
    static unsigned count(unsigned lanes) { return unsigned(0x4332322132212110ull >> (4 * lanes)) & 15u; }
    template <class... C>
    static void pack(unsigned lanes, C... c) {
        for (int n = 0; lanes != 0; ++n) {
            const unsigned lane = 31u - unsigned(__builtin_clz(lanes));
            lanes ^= 1u << lane;
            ((c.out[n] = std::remove_reference_t<decltype(c.out[n])>(c.v[lane])), ...);
        }
    }
    static I gather(const uint32_t* words, I at, I asked) {
        I v{};
        for (int k = 0; k < 4; ++k)
            if (asked[k]) v[k] = int32_t(words[at[k]]);
        return v;
    }
    static void store_xy(float* at, F x, F y) {
        _mm_storeu_ps(at, _mm_unpacklo_ps(__m128(x), __m128(y)));
        _mm_storeu_ps(at + 4, _mm_unpackhi_ps(__m128(x), __m128(y)));
    }
};

// A force's or a pair term's x and y, in the low two lanes of a vector. What the other lanes hold
// is never stored.
struct XY {
    __m128 v;

    static XY of(float x, float y) { return {_mm_setr_ps(x, y, -0.0f, -0.0f)}; }
    static XY zero() { return {_mm_setzero_ps()}; }
    static XY all(float v) { return {_mm_set1_ps(v)}; }
    // From an (x, y) with two readable floats past it.
    static XY load_padded(const float* at) { return {_mm_loadu_ps(at)}; }
    static XY load(const float* at) { return {_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(at)))}; }
    void store(float* at) const { _mm_store_sd(reinterpret_cast<double*>(at), _mm_castps_pd(v)); }
    float x() const { return _mm_cvtss_f32(v); }
    float y() const { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, 1)); }
    XY operator+(XY o) const { return {_mm_add_ps(v, o.v)}; }
    XY operator-(XY o) const { return {_mm_sub_ps(v, o.v)}; }
    XY operator*(XY o) const { return {_mm_mul_ps(v, o.v)}; }
};

}  // namespace
