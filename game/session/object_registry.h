#pragma once
#include <array>
#include <initializer_list>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "game/base/session_parts.h"
#include "net/sync/protocol.h"

class QGGame;
class QGObject;
class QGPhysObject;
class QGPlayer;

// The session's objects: every committed object by entity id, the objects registered since the
// last commit, the physics list, the player table and the maps each channel sends. Objects join
// at a commit and leave at a removal, both between the walks of the world step; whatever runs
// inside a walk (an update, a collision, a received record and the events it carries) changes
// only the pending objects, the player table and the removal queue. A client's reliable object
// enters the reliable map when it is registered, unless a walk over that map runs: then when the
// walk is done; and what leaves the channel maps during such a walk leaves them when it is done.
// So no walk over these containers ever sees them change: every change is checked against the
// walks, and one that a walk would see stops a Debug build, naming the container, and is refused
// by a release build, which says so once. The registry owns every object it takes and deletes
// each one exactly once, when it leaves or when the session ends.
class ObjectRegistry final : public RegistryAccess {
public:
    // The containers a walk calls out of: the committed objects (the updates), the physics list
    // (the collisions) and the channel maps (the network exchange: a receive, which keeps its place
    // in the map from one record to the next, and a send).
    enum class Walked { Objects, Physics, Channels };
    // Marks a walk over a container while it lives; walks nest.
    class [[nodiscard]] Walk {
    public:
        Walk(ObjectRegistry& registry, Walked walked) : registry_(registry), walked_(walked) {
            ++registry.walks_[size_t(walked)];
        }
        ~Walk() { registry_.end_walk(walked_); }
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;

    private:
        ObjectRegistry& registry_;
        Walked walked_;
    };
    Walk walk(Walked walked) { return Walk(*this, walked); }

    explicit ObjectRegistry(QGGame& game) : game_(game) {}
    ~ObjectRegistry() { clear(); }
    ObjectRegistry(const ObjectRegistry&) = delete;
    ObjectRegistry& operator=(const ObjectRegistry&) = delete;

    // Takes the object and queues it for the next commit; null when it was refused (null, id 0),
    // which frees it. A physics object joins the physics list of that commit, and a player takes
    // its slot of the player table at once. On a client a reliable object is in the reliable map
    // from now on (or, during a walk over it, from the walk's end), so that the records received
    // with its creation reach it.
    QGObject* add(std::unique_ptr<QGObject> object);
    // Takes the object without registering it (a client's event handler, until its id is known):
    // it is in no container.
    QGObject* hold(std::unique_ptr<QGObject> object);
    // Commits the objects queued since the last commit and answers them, in registration order.
    // On the server a reliable object meant for one connection goes to its own map. Refused during
    // a walk over the registry's containers.
    const std::vector<QGObject*>& commit(bool server);
    // Deletes the objects queued for removal; refused during a walk over the registry's containers.
    void flush_removals();
    // A pending object is deleted at once (during the network exchange it is deleted when the
    // exchange is done), a committed one is queued for removal. False when the id is unknown or
    // already queued.
    bool remove(unsigned int id);
    // Deletes every object, the containers emptied first so that no destructor finds the others;
    // refused during a walk over them.
    void clear();

    // The committed object with the id, or null (pending objects are not found).
    QGObject* find_object(unsigned int id) const override;
    // Whether the id is committed or pending.
    bool holds(unsigned int id) const override;
    // Every object with the type, committed or pending.
    template <class T>
    std::vector<T*> all_of() const;

    // The slot's player, or null outside the table.
    QGPlayer* get_player(unsigned int index) const override;
    // The table with one slot per player of the match, new slots empty. A player whose slot it
    // cuts off keeps none.
    void size_player_table(size_t count);
    // The player of the table whose object has this entity id, or null.
    QGPlayer* player_with_entity(unsigned int entity_id) const override;

    // The next entity id of this server session (the first is 1; ids are never reused).
    unsigned int issue_id() override { return ++next_entity_id_; }
    unsigned int next_entity_id() const { return next_entity_id_; }

    const std::map<unsigned int, QGObject*>& objects() const { return objects_; }
    const std::vector<QGPhysObject*>& physics_objects() const { return physics_objects_; }
    // By player index; a slot may be null. Each entry is the player object itself.
    const std::vector<QGPlayer*>& players() const { return players_; }
    const std::list<QGObject*>& pending_objects() const override { return pending_objects_; }
    const std::set<QGPhysObject*>& pending_physics() const { return pending_physics_; }
    const std::set<unsigned int>& removal_queue() const { return removal_queue_; }
    // The channel maps change in the registry alone; the transports walk them.
    const NetworkableMap& reliable_objects() const override { return reliable_objects_; }
    const NetworkableMap& unreliable_objects() const { return unreliable_objects_; }
    // Server: the reliable objects whose records are for one connection only.
    const std::map<unsigned int, QGObject*>& one_client_objects() const { return one_client_objects_; }
    // Enters the event handler it holds under its id at once, outside a commit: a client's once
    // the id is known, the server's before its first step. Refused during a walk over the
    // committed objects or the channel maps.
    void enter_reliable(QGObject* object);
    // The reliable objects whose fields a client may write (the event handler, the chat), kept as
    // they enter and leave: all a client sends, and all the server reads of it.
    const NetworkableMap& client_writable_objects() const { return client_writable_; }
    // The committed object of the id when a client may write its fields; null otherwise.
    QGObject* client_writable(unsigned int id) const;

private:
    static constexpr size_t kWalkedKinds = 3;

    // One per object the registry holds: the owner, and the containers the object is in. Where an
    // object is listed (the pending containers, the id map, the channel maps, the physics list and
    // the player table) changes in enlist_pending, enlist, unlist_pending and unlist alone, which
    // keep these marks; everything else reads them.
    struct Entry {
        std::unique_ptr<QGObject> object;
        // The channel map the object is in (on a client a pending reliable object is in the
        // reliable map already, for the records that come with its creation, or waits in
        // arriving_ for a walk over it to end).
        NetworkableMap* channel = nullptr;
        bool client_writable = false;
        bool one_client = false;
        // In the pending physics, then in the physics list.
        bool physics = false;
        // Holds the slot of its player index in the player table.
        bool player_slot = false;
    };
    using Entries = std::map<const QGObject*, Entry>;

    // The entry of an object the registry holds, or null.
    Entry* entry_of(const QGObject* object);
    // A taken object becomes pending: the pending list, its id's count, the pending physics, its
    // player slot and, for a client's reliable object, the reliable map.
    void enlist_pending(Entry& entry);
    // A pending object leaves the pending containers, its player slot and the reliable map.
    void unlist_pending(std::list<QGObject*>::iterator it);
    // The committed object enters the id map, its channel's maps and the physics list.
    void enlist(Entry& entry, bool server);
    // Committed objects leave every container, the physics list in one pass first; with free_each
    // each is deleted as soon as it has left the others.
    void unlist(const std::vector<Entry*>& entries, bool free_each);
    // The player takes its slot, growing the table when its index lies beyond it (the records keep
    // indexes below kMaxPlayers) or replacing the slot's player.
    void take_slot(Entry& entry, QGPlayer& player);
    void leave_slot(Entry& entry);
    // A client's pending reliable object leaves the reliable map it entered before its commit; the
    // committed object it stood in for takes its place again.
    void leave_reliable_early(Entry& entry);

    // Whether a walk over the containers of the kind runs (for the channel maps, also one of the
    // transports' walks over a map).
    bool walked(Walked walked) const;
    // Whether the containers of these kinds may change now. When a walk over them runs a Debug
    // build stops, naming them, and a release build answers false and says so once per kind.
    bool may_change(std::initializer_list<Walked> kinds);
    // Applies what the network exchange deferred once the last walk of the kind ends.
    void end_walk(Walked walked);
    // The registry's hold on an object, whose entry goes; null for one it does not hold.
    std::unique_ptr<QGObject> take(const QGObject* object);
    // Deletes an object the registry holds, once it is out of every container.
    void free(const QGObject* object) { take(object).reset(); }
    // Deletes the object, or, during the network exchange, keeps it until the exchange is done.
    void retire(const QGObject* object);

    QGGame& game_;
    // Every object the registry holds, by address.
    Entries entries_;
    // The committed objects by id, which is the order of the updates.
    std::map<unsigned int, QGObject*> objects_;
    std::vector<QGPhysObject*> physics_objects_;
    std::vector<QGPlayer*> players_;
    std::list<QGObject*> pending_objects_;
    // The first pending object of each id and how many hold it: a creation record asks for every
    // object it builds, and a hostile server sends a hundred thousand in a frame.
    struct PendingId {
        std::list<QGObject*>::iterator first;
        unsigned int count = 0;
    };
    std::unordered_map<unsigned int, PendingId> pending_ids_;
    std::set<QGPhysObject*> pending_physics_;
    std::set<unsigned int> removal_queue_;
    // A client's reliable objects registered during a walk over the reliable map, which they
    // enter when the network exchange is done.
    std::vector<QGObject*> arriving_;
    NetworkableMap reliable_objects_;
    NetworkableMap unreliable_objects_;
    NetworkableMap client_writable_;
    std::map<unsigned int, QGObject*> one_client_objects_;
    unsigned int next_entity_id_ = 0;
    std::vector<QGObject*> committed_now_;
    // How many walks of each kind run.
    std::array<int, kWalkedKinds> walks_{};
    // The kinds whose refused change a release build has reported.
    std::array<bool, kWalkedKinds> refusal_told_{};
    // Reliable-map entries emptied during a walk over the map (null until the exchange is done)
    // and the objects that left during the exchange, in the order they left.
    std::vector<unsigned int> vacated_;
    std::vector<std::unique_ptr<QGObject>> leaving_;
};

template <class T>
std::vector<T*> ObjectRegistry::all_of() const {
    std::vector<T*> found;
    for (auto& [id, object] : objects_)
        if (auto* t = dynamic_cast<T*>(object)) found.push_back(t);
    for (QGObject* object : pending_objects_)
        if (auto* t = dynamic_cast<T*>(object)) found.push_back(t);
    return found;
}
