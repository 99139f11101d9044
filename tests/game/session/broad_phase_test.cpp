// The broad phase on its own: after every move a pass can make, each query lists exactly the
// later boxes that meet the asking box widened by the query's margin, each once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "game/physics/qg_phys_object.h"
#include "game/session/broad_phase.h"

namespace {

constexpr float kMargin = 4.0f;

struct Hull {
    float x0, y0, x1, y1;
};
Hull hull_of(const QGPhysObject& o) {
    const float x = o.position.x, y = o.position.y, x1 = x + float(o.size.x), y1 = y + float(o.size.y);
    return {std::min(x, x1), std::min(y, y1), std::max(x, x1), std::max(y, y1)};
}

class BroadPhaseTest : public ::testing::Test {
protected:
    // A lattice of 8 x 8 boxes 10 apart, a tall box above the middle one, and boxes at the
    // lattice's far corner and far beyond it.
    BroadPhaseTest() {
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) add({10.0f * x, 10.0f * y}, {8, 8});
        add({56.0f, 26.0f}, {6, 32});  // ends just above the box at (50, 60)
        add({118.0f, 118.0f}, {8, 8});
        add({9e6f, 9e6f}, {8, 8});
        add({9e6f + 6, 9e6f + 6}, {8, 8});
        list_.clear();
        for (auto& o : objects_) list_.push_back(o.get());
        phase_.build(list_.data(), list_.size());
    }
    void add(dvec2d at, ivec2d size) {
        objects_.push_back(std::make_unique<QGPhysObject>(nullptr, 0, size, false, 1.0f, 0.0f, 0.0f, 0.0f, 1, 1, 0.0f));
        objects_.back()->position = at;
    }
    // Every query, from every box and after every list position before it, against every box.
    void expect_exact(const char* step) {
        for (size_t i = 0; i < list_.size(); ++i) {
            const Hull h = hull_of(*list_[i]);
            for (size_t after : {i, size_t(0)}) {
                std::vector<uint32_t> want;
                for (size_t j = after + 1; j < list_.size(); ++j) {
                    const Hull o = hull_of(*list_[j]);
                    if (o.x0 < h.x1 + kMargin && h.x0 - kMargin < o.x1 && o.y0 < h.y1 + kMargin &&
                        h.y0 - kMargin < o.y1)
                        want.push_back(uint32_t(j));
                }
                const auto got = phase_.candidates(i, after);
                ASSERT_EQ(std::vector<uint32_t>(got.begin(), got.end()), want)
                    << step << ": box " << i << " after " << after;
            }
        }
    }
    std::vector<std::unique_ptr<QGPhysObject>> objects_;
    std::vector<QGPhysObject*> list_;
    BroadPhase phase_;
};

TEST_F(BroadPhaseTest, EveryMoveIsFoundAtItsNewPlaceOnly) {
    struct Move {
        const char* what;
        size_t k;
        dvec2d to;
        ivec2d size;
        bool by_reaction;  // announced from a list position on, as a reaction does, or refreshed alone
    };
    const Move moves[] = {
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
    };
    expect_exact("built");
    for (const Move& m : moves) {
        list_[m.k]->position = m.to;
        list_[m.k]->size = m.size;
        if (m.by_reaction) phase_.refresh_from(m.k / 2);
        else phase_.refresh(m.k);
        expect_exact(m.what);
    }
    // Filed anew, the boxes where they now are.
    phase_.build(list_.data(), list_.size());
    expect_exact("built again");
}

}  // namespace
