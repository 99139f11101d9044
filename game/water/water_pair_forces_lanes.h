#pragma once
// The pairs' forces over a lane type, for the kernel sources only (internal linkage, as
// water_lanes.h): each pair's viscosity and pressure terms, and their sum into the particles'
// forces.
#include "game/water/water_kernels.h"
#include "game/water/water_lanes.h"

namespace {

// The pressure of a particle from its pairs' density terms, w^3 and w^4 of each pair side by side:
// both sums are made at once, each in its lane, in the pairs' order.
inline __attribute__((always_inline)) float pair_pressure(const float* terms, std::size_t first_pair,
                                                          std::size_t end_pair) {
    XY sums = XY::zero();
#pragma GCC unroll 4
    for (std::size_t k = first_pair; k < end_pair; ++k) sums = sums + XY::load_padded(terms + 2 * k);
    return (0.01f * sums.x()) * 2.0f * (0.01f * sums.y());
}

// Makes the terms of the pairs first_pair..end_pair that need no pressure from what the search
// left in them (nx, ny hold the offset (dx, dy), dv the velocity relative to the partner), a
// vector of pairs at a time, whatever particles they belong to: the store keeps room for eight
// past its last pair.
template <class L>
inline __attribute__((always_inline)) void pair_terms(const sph::PairRows& rows, float h, std::size_t first_pair,
                                                      std::size_t end_pair) {
    using F = typename L::F;
    using I = typename L::I;
    // By their own pointers, so that a store to one array does not reload another.
    float* __restrict sq = rows.q;
    const float* __restrict sdx = rows.nx;
    const float* __restrict sdy = rows.ny;
    const float* __restrict sdvx = rows.dv_x;
    const float* __restrict sdvy = rows.dv_y;
    float* __restrict sdensity = rows.density;
    float* __restrict svis = rows.vis;
    float* __restrict sn = rows.unit;
    const F zero = L::splat(0.0f), one = L::splat(1.0f), hv = L::splat(h);
    for (std::size_t k = first_pair; k < end_pair; k += L::kWidth) {
        const F dx = L::load(sdx + k), dy = L::load(sdy + k);
        const F d = L::sqrt(dx * dx + dy * dy);
        const F q = d / hv;
        const F w = one - q;
        // Two particles at one point are told apart along x rather than by 0 / 0.
        const I apart = d > zero;
        const F nx = L::select(apart, dx / d, one);
        const F ny = L::select(apart, dy / d, zero);
        const F u = L::load(sdvx + k) * nx + L::load(sdvy + k) * ny;
        // A pair that does not approach holds a viscosity of +0.
        const I approach = u > zero;
        const F impulse = u / (u + 10.0f) * w * 100.0f * 0.5f;
        const F w3 = w * w * w;
        L::store(sq + k, q);
        L::store_xy(sn + 2 * k, nx, ny);
        L::store_xy(svis + 2 * k, L::select(approach, impulse * nx, zero), L::select(approach, impulse * ny, zero));
        L::store_xy(sdensity + 2 * k, w3, w3 * w);
    }
}

// Particle i's force: what its lower partners added, in their order, then gravity, then each of
// its own pairs' viscosity and pressure in turn, the pressure m * n from i's pressure. A partner
// gets the pair's viscosity, then its pressure, and no other pair of the particle touches it (a
// particle's partners differ): so each partner takes its two in one go. Written for the two
// lanes of an (x, y) whatever the width the other kernels take.
inline __attribute__((always_inline)) void particle_forces(const sph::Forces& f, std::size_t i,
                                                           const uint32_t* __restrict j, const float* __restrict vis,
                                                           const float* __restrict q, const float* __restrict n,
                                                           float pressure, std::size_t first, std::size_t end) {
    float* __restrict forces = f.forces;
    // A pair that does not approach holds a viscosity of +0, which changes no sum: a force
    // starts each step at +0, and a sum of floats that starts at +0 is never -0. Adding -0
    // changes no x.
    XY fi = XY::load(forces + 2 * i) + XY::of(-0.0f, sph::kGravity);
    for (std::size_t k = first; k < end; ++k) {
        const XY v = XY::load_padded(vis + 2 * k);
        const XY p = XY::all(((q[k] - 1.0f) * 0.5f + pressure) * 175.0f) * XY::load_padded(n + 2 * k);
        fi = (fi - v) - p;
        float* at = forces + 2 * std::size_t(j[k]);
        ((XY::load(at) + v) + p).store(at);
    }
    f.fx[i] = fi.x();
    f.fy[i] = fi.y();
}

// The forces under way start as the particles' own (a blast's push), x and y side by side.
template <class L>
void add_forces_start(const sph::Forces& f, std::size_t n) {
    std::size_t i = 0;
    for (; i + L::kWidth <= n; i += L::kWidth) L::store_xy(f.forces + 2 * i, L::load(f.fx + i), L::load(f.fy + i));
    for (; i < n; ++i) f.forces[2 * i] = f.fx[i], f.forces[2 * i + 1] = f.fy[i];
}

// Then the pairs' are added in index order, so that each particle has had its lower partners'
// shares, in their order, before its own.
template <class L>
void add_forces(const sph::Forces& f, std::size_t n) {
    add_forces_start<L>(f, n);
    for (std::size_t i = 0; i < n; ++i) {
        const sph::PairStore& s = f.stores[f.store_of[i]];
        particle_forces(f, i, s.j.data(), s.vis.data(), s.q.data(), s.unit.data(), f.pressure[i], f.first[i],
                        f.first[i] + f.count[i]);
    }
}

}  // namespace
