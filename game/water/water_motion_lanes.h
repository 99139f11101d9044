#pragma once
// The particles' motion over a lane type, for the kernel sources only (internal linkage, as
// water_lanes.h).
#include <atomic>
#include <cmath>
#include <limits>

#include "game/water/water_kernels.h"
#include "game/water/water_lanes.h"

namespace {

// Bits 0..11 of each lane spread to the even bits, as the tree's Morton code places them.
template <class U>
inline __attribute__((always_inline)) U spread_bits(U v) {
    v = (v | (v << 8)) & 0x00FF00FFu;
    v = (v | (v << 4)) & 0x0F0F0F0Fu;
    v = (v | (v << 2)) & 0x33333333u;
    return (v | (v << 1)) & 0x55555555u;
}

// Pushes a moved particle when a blast stirs its grid cell.
inline void stir_particle(const sph::Motion& m, std::size_t i, int cx, int cy) {
    const sph::Blast& b = m.blasts[std::size_t(cy) * std::size_t(m.at.cells_w) + std::size_t(cx)];
    if (b.radius != 0.0f) {
        const float dx = m.x[i] - b.x, dy = m.y[i] - b.y;
        const float d2 = dx * dx + dy * dy;
        if (d2 > 0.0f && d2 < b.radius * b.radius) {
            const float dist = std::sqrt(d2);
            const float strength = (b.radius - dist) / b.radius;
            m.fx[i] += dx / dist * 2000.0f * strength;
            m.fy[i] += dy / dist * 2000.0f * strength;
        }
    }
}

template <class L>
struct MotionLanes {
    using F = typename L::F;
    using I = typename L::I;
    using U = typename L::U;

    // A particle at or past an edge of the level is put back inside at half the speed, reversed.
    static inline __attribute__((always_inline)) void bounce(F& at, F& speed, F edge, F inside) {
        const F zero = L::splat(0.0f);
        I c = at <= zero;
        at = L::select(c, L::splat(1.0f), at);
        speed = L::select(c, speed * -0.5f, speed);
        c = at >= edge;
        at = L::select(c, inside, at);
        speed = L::select(c, speed * -0.5f, speed);
    }

    // All ones in the lanes that hold a finite number.
    static inline __attribute__((always_inline)) I finite(F v) {
        return F(I(v) & 0x7FFFFFFF) <= L::splat(std::numeric_limits<float>::max());
    }

    // Moves the particles from i on, a vector at a time; answers the first not moved.
    static std::size_t move(const sph::Motion& m, std::size_t i, std::size_t end) {
        // What the loop reads of m, read once: a store to the particles could otherwise change it.
        const F zero = L::splat(0.0f), ts = L::splat(m.ts);
        const F tree_cell = L::splat(m.at.tree_cell), tree_side = L::splat(m.at.tree_side);
        const F grid = L::splat(m.at.grid), grid_w = L::splat(m.at.grid_w), grid_h = L::splat(m.at.grid_h);
        const I cells_w = L::splat(int32_t(m.at.cells_w)), cells_h = L::splat(int32_t(m.at.cells_h));
        const bool team = m.team, stirred = m.stirred;
        uint64_t* const marks = m.marked;
        const F w = L::splat(m.w), h = L::splat(m.h), w_in = L::splat(m.w - 1.0f), h_in = L::splat(m.h - 1.0f);
        const I none = L::splat(int32_t(-1));
        const U tree_last = L::splat(uint32_t(m.at.side - 1));
        // The mask as 32-bit words: bit b of a 64-bit word is bit b & 31 of its word 2w + b / 32.
        const I half_rows = L::splat(int32_t(2 * m.row_words));
        const auto* solid = reinterpret_cast<const uint32_t*>(m.solid);
        for (; i + L::kWidth <= end; i += L::kWidth) {
            F x = L::load(m.from_x + i), y = L::load(m.from_y + i);
            F vx = L::load(m.from_vx + i) + L::load(m.fx + i) * ts;
            F vy = L::load(m.from_vy + i) + L::load(m.fy + i) * ts;
            L::store(m.fx + i, zero);
            L::store(m.fy + i, zero);
            const F x_was = x, y_was = y;
            L::store(m.prev_x + i, x_was);
            L::store(m.prev_y + i, y_was);
            x = x + vx * ts;
            y = y + vy * ts;
            vx = (x - x_was) / ts;
            vy = (y - y_was) / ts;
            bounce(x, vx, w, w_in);
            bounce(y, vy, h, h_in);
            // A particle that lands in solid ground goes back to where it was, at half the speed,
            // reversed.
            if (solid) {
                const I inside = (x >= zero) & (y >= zero) & (x < w) & (y < h);
                const I px = __builtin_convertvector(x, I), py = __builtin_convertvector(y, I);
                const I words = L::gather(solid, py * half_rows + I(U(px) >> 5), inside);
                // The pixel's bit as a mask of all ones or none.
                const I blocked = inside & -I((U(words) >> U(px & 31)) & 1u);
                x = L::select(blocked, x_was, x);
                y = L::select(blocked, y_was, y);
                vx = L::select(blocked, vx * -0.5f, vx);
                vy = L::select(blocked, vy * -0.5f, vy);
            }
            // A particle that left the numbers goes back to where it was, at rest; one that never
            // had a place takes no part until it has one.
            const I numbers = finite(x) & finite(y) & finite(vx) & finite(vy);
            x = L::select(numbers, x, x_was);
            y = L::select(numbers, y, y_was);
            vx = L::select(numbers, vx, zero);
            vy = L::select(numbers, vy, zero);
            L::store(m.x + i, x);
            L::store(m.y + i, y);
            L::store(m.vx + i, vx);
            L::store(m.vy + i, vy);
            // The occupancy cells and the grid cells.
            const I from = (x >= zero) & (y >= zero);
            const F tx = x / tree_cell, ty = y / tree_cell;
            const unsigned marked = L::bits(from & (tx < tree_side) & (ty < tree_side));
            U qx = U(__builtin_convertvector(tx, I)), qy = U(__builtin_convertvector(ty, I));
            qx = L::select(qx < tree_last, qx, tree_last);
            qy = L::select(qy < tree_last, qy, tree_last);
            alignas(32) uint32_t codes[L::kWidth];
            L::store(codes, spread_bits(qx) | spread_bits(qy) << 1);
            for (unsigned lanes = marked; lanes != 0; lanes &= lanes - 1) {
                const uint32_t code = codes[__builtin_ctz(lanes)];
                const uint64_t bit = uint64_t(1) << (code & 63);
                if (team) std::atomic_ref<uint64_t>(marks[code >> 6]).fetch_or(bit, std::memory_order_relaxed);
                else marks[code >> 6] |= bit;
            }
            const F gx = x / grid, gy = y / grid;
            const I cx = __builtin_convertvector(gx, I), cy = __builtin_convertvector(gy, I);
            const I in_grid = from & (gx < grid_w) & (gy < grid_h) & (cx < cells_w) & (cy < cells_h);
            L::store(m.cell_x + i, L::select(in_grid, cx, none));
            L::store(m.cell_y + i, L::select(in_grid, cy, none));
            if (!stirred) continue;
            for (unsigned lanes = L::bits(in_grid); lanes != 0; lanes &= lanes - 1) {
                const std::size_t k = i + unsigned(__builtin_ctz(lanes));
                stir_particle(m, k, m.cell_x[k], m.cell_y[k]);
            }
        }
        return i;
    }
};

// The whole vectors at width L, the rest one at a time.
template <class L>
void move_in_lanes(const sph::Motion& m, std::size_t begin, std::size_t end) {
    MotionLanes<Lanes1>::move(m, MotionLanes<L>::move(m, begin, end), end);
}

}  // namespace
