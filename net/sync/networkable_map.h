#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>

#include "net/sync/networkable.h"

// The objects a transport serves, by id, ascending. It counts the entries put in and taken out,
// so that a walk keeping a position in it across a call-out can tell that the position still
// holds, and it marks the walks over it while they run, so that its owner can hold back such
// changes meanwhile. Replacing an entry's object moves no position and is not counted.
class NetworkableMap {
public:
    using Map = std::map<unsigned int, Networkable*>;
    using value_type = Map::value_type;
    using iterator = Map::iterator;
    using const_iterator = Map::const_iterator;

    // Marks a walk over the map while it lives; walks nest.
    class [[nodiscard]] Walk {
    public:
        explicit Walk(const NetworkableMap& map) : map_(map) { ++map.walks_; }
        ~Walk() { --map_.walks_; }
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;

    private:
        const NetworkableMap& map_;
    };

    NetworkableMap() = default;
    NetworkableMap(std::initializer_list<value_type> entries) : map_(entries) {}
    // A copy is a map of its own, with no walk over it.
    NetworkableMap(const NetworkableMap& other) : map_(other.map_) {}
    NetworkableMap& operator=(const NetworkableMap& other) {
        if (this != &other) {
            map_ = other.map_;
            ++changes_;
        }
        return *this;
    }

    const_iterator begin() const { return map_.begin(); }
    const_iterator end() const { return map_.end(); }
    const_iterator find(unsigned int id) const { return map_.find(id); }
    // Through this one the owner may replace an entry's object in place.
    iterator find(unsigned int id) { return map_.find(id); }
    iterator end() { return map_.end(); }
    Networkable* at(unsigned int id) const { return map_.at(id); }
    bool contains(unsigned int id) const { return map_.contains(id); }
    size_t count(unsigned int id) const { return map_.count(id); }
    size_t size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }

    // The entry of the id, made empty when there is none (which counts as a change).
    Networkable*& operator[](unsigned int id) {
        auto [it, added] = map_.try_emplace(id, nullptr);
        changes_ += added;
        return it->second;
    }
    size_t erase(unsigned int id) {
        const size_t erased = map_.erase(id);
        changes_ += erased;
        return erased;
    }
    iterator erase(iterator it) {
        ++changes_;
        return map_.erase(it);
    }
    void clear() {
        changes_ += !map_.empty();
        map_.clear();
    }

    // How many entries have been put in or taken out so far (a copy's assignment counts one).
    uint64_t changes() const { return changes_; }
    // Whether a walk over the map runs.
    bool walked() const { return walks_ != 0; }

private:
    Map map_;
    uint64_t changes_ = 0;
    mutable int walks_ = 0;
};
