// The broad phase on its own: after every move a pass can make, each query lists exactly the
// later boxes that meet the asking box widened by the query's margin, each once.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <tuple>
#include <vector>

#include "game/physics/qg_phys_object.h"
#include "game/session/broad_phase.h"

static std::array<float, 4> hull_of(const QGPhysObject& o) {  // x0, y0, x1, y1, whatever the size's sign
    const float x = o.position.x, y = o.position.y, x1 = x + float(o.size.x), y1 = y + float(o.size.y);
    return {std::min(x, x1), std::min(y, y1), std::max(x, x1), std::max(y, y1)};
}

TEST(BroadPhase, EveryMoveIsFoundAtItsNewPlaceOnly) {
    std::deque<QGPhysObject> objects;
    std::vector<QGPhysObject*> list;
    const auto add = [&](dvec2d at, ivec2d size) {
        list.push_back(&objects.emplace_back(nullptr, 0, size, false, 1.0f, 0.0f, 0.0f, 0.0f, 1, 1, 0.0f));
        list.back()->position = at;
    };
    // A lattice of 12 x 12 boxes 10 apart, a tall box above one, boxes at its far corner and far beyond.
    for (int i = 0; i < 144; ++i) add({10.0f * float(i % 12), 10.0f * float(i / 12)}, {8, 8});
    add({56.0f, 26.0f}, {6, 32});  // ends just above the box at (50, 60)
    for (dvec2d at : {dvec2d(118, 118), dvec2d(9e6f, 9e6f), dvec2d(9e6f + 6, 9e6f + 6)}) add(at, {8, 8});
    // Just past where a box of the largest size moved right of (below) its filed cell by the slack
    // reaches, a cell's width of the tall box's size from its filed corner.
    for (dvec2d at : {dvec2d(56, 73.5f), dvec2d(75, 41)}) add(at, {8, 8});
    BroadPhase phase;
    phase.build(list.data(), list.size());
    // Every query, from every box and after every list position before it, against every box.
    const auto expect_exact = [&](const char* step) {
        constexpr float m = 4.0f;  // the query's margin
        for (size_t i = 0; i < list.size(); ++i)
            for (size_t after : {i, size_t(0)}) {
                const auto h = hull_of(*list[i]);
                std::vector<uint32_t> want;
                for (size_t j = after + 1; j < list.size(); ++j)
                    if (const auto o = hull_of(*list[j]);
                        o[0] < h[2] + m && h[0] - m < o[2] && o[1] < h[3] + m && h[1] - m < o[3])
                        want.push_back(uint32_t(j));
                const auto got = phase.candidates(i, after);
                ASSERT_EQ(std::vector<uint32_t>(got.begin(), got.end()), want)
                    << step << ": box " << i << ", " << after;
            }
    };
    // A box's new place and size, announced from a list position on (as a reaction does) or alone.
    const std::tuple<const char*, size_t, dvec2d, ivec2d, bool> moves[] = {
        {"within the slack", 13, {16, 14}, {8, 8}, false},
        {"back within the slack", 64, {30, 50}, {8, 8}, false},
        {"past the slack", 14, {42, 11}, {8, 8}, false},
        {"the same again", 14, {61, 24}, {8, 8}, false},
        {"past the slack by a reaction", 30, {81, 2}, {8, 8}, true},
        {"again by a reaction", 30, {95, 97}, {8, 8}, true},
        {"far across the cells", 0, {117, 3}, {8, 8}, false},
        {"grown tall", 40, {3, 64}, {8, 30}, true},
        {"into the far corner", 77, {119, 111}, {8, 8}, false},
        {"past the grid's far border", 78, {9e6f + 3, 9e6f - 4}, {8, 8}, true},
        {"inverted", 79, {70, 70}, {-8, -8}, false},
        {"to no place", 80, {NAN, 5}, {8, 8}, true},
        {"back from no place", 80, {33, 33}, {8, 8}, true},
        {"the tall one down within the slack", 144, {56, 38}, {6, 32}, false},
        {"grown as wide and right within the slack", 51, {42, 40}, {32, 8}, true}};
    const auto move = [&](const char* what, size_t k, dvec2d to, ivec2d size, bool by_reaction) {
        list[k]->position = to;
        list[k]->size = size;
        if (by_reaction) phase.refresh_from(k / 2);
        else phase.refresh(k);
        expect_exact(what);
    };
    expect_exact("built");
    for (const auto& [what, k, to, size, by_reaction] : moves) move(what, k, to, size, by_reaction);
    // Boxes inside the lattice moved in every direction within the slack (12), to it, past it, to
    // twice it and past that, each by a pair response and by a reaction, at their size and grown to
    // the largest filed one (32), and again from there: found where they are now, wherever their
    // filed cell lies.
    size_t next = 0;
    for (const int size : {8, 32})
        for (const float by : {6.0f, 12.0f, 13.0f, 24.0f, 25.0f})
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    for (const bool by_reaction : {false, true}) {
                        if (dx == 0 && dy == 0) continue;
                        const size_t k = 12 * (2 + next / 8 % 8) + 2 + next % 8;
                        const dvec2d to(list[k]->position.x + by * float(dx), list[k]->position.y + by * float(dy));
                        ++next;
                        move("around the slack", k, to, {size, size}, by_reaction);
                        if (HasFailure()) return;
                    }
    phase.build(list.data(), list.size());  // filed anew where they now are
    expect_exact("built again");
}
