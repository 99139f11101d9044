#include "game/session/object_registry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <utility>

#include "engine/core/logger.h"
#include "game/entities/qg_player.h"
#include "game/physics/qg_phys_object.h"
#include "game/base/qg_event_handler.h"
#include "game/session/qg_game.h"
#include "game/base/qg_object.h"

QGObject* ObjectRegistry::hold(std::unique_ptr<QGObject> object) {
    QGObject* held = object.get();
    if (held) entries_.try_emplace(held).first->second.object = std::move(object);
    return held;
}

ObjectRegistry::Entry* ObjectRegistry::entry_of(const QGObject* object) {
    auto found = entries_.find(object);
    return found == entries_.end() ? nullptr : &found->second;
}

std::unique_ptr<QGObject> ObjectRegistry::take(const QGObject* object) {
    auto found = entries_.find(object);
    if (found == entries_.end()) return nullptr;
    // Out of the entries before its destructor runs, which may reach the registry.
    return std::move(entries_.extract(found).mapped().object);
}

void ObjectRegistry::retire(const QGObject* object) {
    // A receive may still be inside the object's own record.
    if (walks_[size_t(Walked::Channels)] == 0) free(object);
    else if (auto doomed = take(object)) leaving_.push_back(std::move(doomed));
}

bool ObjectRegistry::walked(Walked walked) const {
    if (walks_[size_t(walked)] != 0) return true;
    return walked == Walked::Channels &&
           (reliable_objects_.walked() || unreliable_objects_.walked() || client_writable_.walked());
}

bool ObjectRegistry::may_change(std::initializer_list<Walked> kinds) {
    static constexpr const char* kNames[kWalkedKinds] = {"committed objects", "physics list", "channel maps"};
    bool may = true;
    for (Walked kind : kinds) {
        if (!walked(kind)) continue;
        may = false;
        const std::string line =
            std::string("ObjectRegistry: the ") + kNames[size_t(kind)] + " changed during a walk over them";
#ifndef NDEBUG
        std::fprintf(stderr, "%s\n", line.c_str());
        std::abort();
#else
        if (!std::exchange(refusal_told_[size_t(kind)], true))
            log_message(LogLevel::Error, line + "; the change was refused.", log_class_name_of(game_));
#endif
    }
    return may;
}

void ObjectRegistry::end_walk(Walked walked) {
    if (--walks_[size_t(walked)] != 0 || walked != Walked::Channels) return;
    for (unsigned int id : vacated_)
        if (auto found = reliable_objects_.find(id); found != reliable_objects_.end() && !found->second)
            reliable_objects_.erase(found);
    vacated_.clear();
    for (QGObject* object : std::exchange(arriving_, {})) reliable_objects_[object->entity_id] = object;
    // Their destructors may reach the registry again.
    std::vector<std::unique_ptr<QGObject>> doomed = std::move(leaving_);
    leaving_.clear();
    for (std::unique_ptr<QGObject>& object : doomed) object.reset();
}

QGObject* ObjectRegistry::add(std::unique_ptr<QGObject> taken) {
    QGObject* object = taken.get();
    if (!object) return nullptr;
    const unsigned int id = object->entity_id;
    if (id == 0) {
        log_peer_message(game_.log_peer(std::nullopt), LogLevel::Warning,
                         "Tried to register Object with invalid EntityID NULL. Object not registered.",
                         log_class_name_of(game_));
        return nullptr;
    }
    if (objects_.count(id)) {
        // The old object goes when the new one is committed, outside every walk over the
        // registry.
        log_peer_message(game_.log_peer(std::nullopt), LogLevel::Warning,
                         "Re-registering EntityID " + std::to_string(id) +
                             ". Replacing existing object, this may cause access violations.",
                         log_class_name_of(game_));
    }
    hold(std::move(taken));
    enlist_pending(*entry_of(object));
    return object;
}

void ObjectRegistry::enlist_pending(Entry& entry) {
    QGObject* object = entry.object.get();
    const unsigned int id = object->entity_id;
    pending_objects_.push_back(object);
    ++pending_ids_.try_emplace(id, PendingId{std::prev(pending_objects_.end())}).first->second.count;
    if (auto* physics = dynamic_cast<QGPhysObject*>(object)) {
        pending_physics_.insert(physics);
        entry.physics = true;
    }
    if (auto* player = dynamic_cast<QGPlayer*>(object)) take_slot(entry, *player);
    // A client's reliable object takes its records from the receive that builds it on: they
    // travel with its creation record, and an unchanged one comes again only on its refresh turn.
    // A walk over the map, which must not see it change, lets it in when the exchange is done.
    if (!game_.is_server && object->reliable) {
        entry.channel = &reliable_objects_;
        if (reliable_objects_.walked()) arriving_.push_back(object);
        else reliable_objects_[id] = object;
    }
}

void ObjectRegistry::unlist_pending(std::list<QGObject*>::iterator it) {
    QGObject* object = *it;
    if (auto held = pending_ids_.find(object->entity_id); held != pending_ids_.end()) {
        if (--held->second.count == 0) pending_ids_.erase(held);
        else if (held->second.first == it)
            // Only a second object under one id is walked for.
            held->second.first = std::find_if(std::next(it), pending_objects_.end(), [object](const QGObject* o) {
                return o->entity_id == object->entity_id;
            });
    }
    pending_objects_.erase(it);
    Entry* entry = entry_of(object);
    if (!entry) return;
    if (std::exchange(entry->physics, false)) pending_physics_.erase(dynamic_cast<QGPhysObject*>(object));
    leave_slot(*entry);
    leave_reliable_early(*entry);
}

void ObjectRegistry::take_slot(Entry& entry, QGPlayer& player) {
    const unsigned int index = player.player_index;
    if (index >= players_.size()) {
        log_peer_message(game_.log_peer(std::nullopt), LogLevel::Warning,
                         "Tried to register player with out-of-range ID, resizing player array.",
                         log_class_name_of(game_));
        players_.resize(size_t(index) + 1, nullptr);
    } else if (players_[index] && players_[index] != &player) {
        log_peer_message(game_.log_peer(std::nullopt), LogLevel::Warning, "Reregistering already assigned player ID!",
                         log_class_name_of(game_));
    }
    players_[index] = &player;
    entry.player_slot = true;
}

void ObjectRegistry::leave_slot(Entry& entry) {
    if (!std::exchange(entry.player_slot, false)) return;
    // The slot holds the player object itself; another player may have taken it since.
    const auto* player = dynamic_cast<const QGPlayer*>(entry.object.get());
    if (player->player_index < players_.size() && players_[player->player_index] == player)
        players_[player->player_index] = nullptr;
}

void ObjectRegistry::leave_reliable_early(Entry& entry) {
    if (!entry.channel) return;
    entry.channel = nullptr;
    const QGObject* object = entry.object.get();
    if (auto waiting = std::find(arriving_.begin(), arriving_.end(), object); waiting != arriving_.end()) {
        arriving_.erase(waiting);
        return;
    }
    auto found = reliable_objects_.find(object->entity_id);
    if (found == reliable_objects_.end() || found->second != object) return;
    auto committed = objects_.find(object->entity_id);
    if (committed != objects_.end() && committed->second->reliable) {
        found->second = committed->second;
    } else if (reliable_objects_.walked()) {
        // The walk looks records up in the map: the entry stays, empty, until the exchange is done.
        found->second = nullptr;
        vacated_.push_back(found->first);
    } else {
        reliable_objects_.erase(found);
    }
}

void ObjectRegistry::enlist(Entry& entry, bool server) {
    QGObject* object = entry.object.get();
    const unsigned int id = object->entity_id;
    objects_[id] = object;
    if (server && object->reliable && object->recipient()) {
        one_client_objects_[id] = object;
        entry.one_client = true;
    } else if (object->reliable) {
        reliable_objects_[id] = object;
        entry.channel = &reliable_objects_;
        entry.client_writable = object->accepts_client_fields();
        if (entry.client_writable) client_writable_[id] = object;
        else client_writable_.erase(id);
    } else {
        unreliable_objects_[id] = object;
        entry.channel = &unreliable_objects_;
    }
    if (entry.physics) physics_objects_.push_back(dynamic_cast<QGPhysObject*>(object));
}

void ObjectRegistry::unlist(const std::vector<Entry*>& entries, bool free_each) {
    // Out of the physics list in one pass: a frame may remove a hundred thousand objects.
    std::unordered_set<const QGObject*> physics;
    for (const Entry* entry : entries)
        if (entry->physics) physics.insert(entry->object.get());
    if (!physics.empty())
        std::erase_if(physics_objects_, [&physics](QGPhysObject* p) { return physics.count(p) != 0; });
    for (Entry* entry : entries) {
        QGObject* object = entry->object.get();
        const unsigned int id = object->entity_id;
        entry->physics = false;
        leave_slot(*entry);
        // A map's entry of the id may be a newer object's already.
        const auto leave = [id, object](auto& map) {
            auto found = map.find(id);
            if (found != map.end() && found->second == object) map.erase(found);
        };
        if (entry->channel) leave(*entry->channel);
        if (entry->client_writable) leave(client_writable_);
        if (entry->one_client) leave(one_client_objects_);
        leave(objects_);
        entry->channel = nullptr;
        entry->client_writable = entry->one_client = false;
        if (game_.event_handler == object) game_.event_handler = nullptr;
        if (free_each) free(object);
    }
}

void ObjectRegistry::enter_reliable(QGObject* object) {
    if (!may_change({Walked::Objects, Walked::Channels})) return;
    if (Entry* entry = entry_of(object)) enlist(*entry, false);
}

QGObject* ObjectRegistry::client_writable(unsigned int id) const {
    return client_writable_.count(id) ? find_object(id) : nullptr;
}

const std::vector<QGObject*>& ObjectRegistry::commit(bool server) {
    committed_now_.clear();
    if (pending_objects_.empty()) return committed_now_;
    if (!may_change({Walked::Objects, Walked::Physics, Walked::Channels})) return committed_now_;
    std::unordered_set<unsigned int> committed_ids;
    // Deleted once the lists are whole again: a destructor may reach the registry.
    std::vector<std::unique_ptr<QGObject>> doomed;
    for (auto it = pending_objects_.begin(); it != pending_objects_.end();) {
        QGObject* object = *it;
        const unsigned int id = object->entity_id;
        if (!committed_ids.insert(id).second) {
            // Two new objects under one id: the first one keeps it.
            log_peer_message(game_.log_peer(std::nullopt), LogLevel::Warning,
                             "Dropped a second new object with EntityID " + std::to_string(id) + ".",
                             log_class_name_of(game_));
            it = std::next(it);
            unlist_pending(std::prev(it));
            doomed.push_back(take(object));
            continue;
        }
        auto found = objects_.find(id);
        if (found != objects_.end() && found->second != object) {
            const QGObject* replaced = found->second;
            if (Entry* old = entry_of(replaced)) unlist({old}, false);
            else objects_.erase(found);
            doomed.push_back(take(replaced));
        }
        committed_now_.push_back(object);
        ++it;
    }
    // The physics objects join the list in the pending set's order, which is their addresses'.
    for (QGObject* object : committed_now_)
        if (Entry* entry = entry_of(object); entry && !entry->physics) enlist(*entry, server);
    for (QGPhysObject* object : pending_physics_)
        if (Entry* entry = entry_of(object)) enlist(*entry, server);
    pending_objects_.clear();
    pending_ids_.clear();
    pending_physics_.clear();
    // Those still waiting for a walk to end are in the map now.
    arriving_.clear();
    for (std::unique_ptr<QGObject>& object : doomed) object.reset();
    return committed_now_;
}

void ObjectRegistry::flush_removals() {
    if (removal_queue_.empty()) return;
    if (!may_change({Walked::Objects, Walked::Physics, Walked::Channels})) return;
    // Removals requested by destructors wait for the next step.
    std::set<unsigned int> ids;
    ids.swap(removal_queue_);
    std::vector<Entry*> leaving;
    for (unsigned int id : ids) {
        auto found = objects_.find(id);
        if (found == objects_.end()) continue;
        if (Entry* entry = entry_of(found->second)) leaving.push_back(entry);
        else objects_.erase(found);
    }
    // Each is deleted once it has left, in the order of the ids: its destructor finds those after
    // it still listed.
    unlist(leaving, true);
}

bool ObjectRegistry::remove(unsigned int id) {
    if (auto held = pending_ids_.find(id); held != pending_ids_.end()) {
        const QGObject* object = *held->second.first;
        unlist_pending(held->second.first);
        retire(object);
        return true;
    }
    // A second removal of the same id within a step is the same removal.
    return objects_.count(id) && removal_queue_.insert(id).second;
}

void ObjectRegistry::clear() {
    if (!may_change({Walked::Objects, Walked::Physics, Walked::Channels})) return;
    objects_.clear();
    pending_objects_.clear();
    pending_ids_.clear();
    pending_physics_.clear();
    physics_objects_.clear();
    reliable_objects_.clear();
    unreliable_objects_.clear();
    client_writable_.clear();
    one_client_objects_.clear();
    players_.clear();
    removal_queue_.clear();
    arriving_.clear();
    vacated_.clear();
    leaving_.clear();
    game_.event_handler = nullptr;
    // In address order; each is out of the entries before its destructor runs.
    while (!entries_.empty()) free(entries_.begin()->first);
}

QGObject* ObjectRegistry::find_object(unsigned int id) const {
    auto found = objects_.find(id);
    return found == objects_.end() ? nullptr : found->second;
}

bool ObjectRegistry::holds(unsigned int id) const { return objects_.count(id) || pending_ids_.count(id); }

QGPlayer* ObjectRegistry::get_player(unsigned int index) const {
    return index < players_.size() ? players_[index] : nullptr;
}

void ObjectRegistry::size_player_table(size_t count) {
    // The slots cut off let their players go.
    for (size_t index = count; index < players_.size(); ++index)
        if (Entry* entry = players_[index] ? entry_of(players_[index]) : nullptr) entry->player_slot = false;
    players_.resize(count, nullptr);
}

QGPlayer* ObjectRegistry::player_with_entity(unsigned int entity_id) const {
    const QGObject* object = find_object(entity_id);
    if (!object) return nullptr;
    // A player slot holds the player object itself.
    for (QGPlayer* slot : players_)
        if (slot == object) return slot;
    return nullptr;
}
