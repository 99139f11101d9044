/*
 * Queues game events on one side of the session and acts on them on the other, moving them as one
 * record per sync step. queue_event and enqueue collect events; while the handler writes,
 * sync_fields moves the whole queue into a record, and while it reads, it parses that record,
 * drops events whose payload size does not fit their type, and passes the rest to deliver. A
 * server acts on each event at once with the sending connection's id; a client acts at once or
 * holds delayed events until update finds them due; dispatch acts on a local event directly.
 * act_on is where every path meets the type's wiring and the listeners that add_listener registers
 * per type.
 */
#include "game/base/qg_event_handler.h"

#include <algorithm>
#include <iostream>
#include <utility>

#include "engine/core/logger.h"
#include "game/base/game_session.h"

namespace {

uint32_t u32_at(const QGEvent& event, size_t offset) {
    ByteBuffer in = event.reader();
    uint32_t v = 0;
    if (!in.skip(offset) || !in.read_u32_le(v)) return 0;
    return v;
}

}  // namespace

// The entity id is the payload's first four bytes, little-endian; a payload shorter than that
// gives 0, which creation_id_is_new refuses as invalid.
uint32_t event_entity_id(const QGEvent& event) { return u32_at(event, 0); }

QGEventHandler::QGEventHandler(GameSession* game_, unsigned int entity_id_) : QGObject(game_, entity_id_, true) {}

void QGEventHandler::queue_event(EQGEventType type, const ByteBuffer& payload, bool delayed_flag) {
    QGEvent event(type, delayed_flag);
    event.set_payload(payload);
    queue.push_back(std::move(event));
}

EventSubscription QGEventHandler::add_listener(uint32_t type, std::shared_ptr<EventListener> listener) {
    EventListeners& listeners = (*listeners_)[type];
    listeners.push_back(listener);
    // The returned pointer shares ownership of the whole listener table while pointing at this
    // type's list, so the list stays alive as long as the subscription holds it.
    return EventSubscription(listener, std::shared_ptr<EventListeners>(listeners_, &listeners));
}

size_t QGEventHandler::listener_count(EQGEventType type) const {
    const uint32_t t = uint32_t(type);
    // Types at or past kEventTypeCount report no listeners instead of indexing past the table.
    if (t >= kEventTypeCount) return 0;
    return (*listeners_)[t].size();
}

void QGEventHandler::enqueue(const QGEvent& event) { queue.push_back(event); }

void QGEventHandler::write_creation_event(QGEvent& event) const {
    event.set_type(EQGEventType::None);
    event.set_delayed(false);
}

void QGEventHandler::sync_fields() {
    // Without a packet for this step nothing moves; mode decides whether the queue is sent or a
    // received record is parsed.
    if (!current_packet) return;
    if (mode == Write) write_queue(*current_packet);
    else if (mode == Read) read_queue(*current_packet);
}

void QGEventHandler::write_queue(ByteBuffer& out) {
    // An empty queue writes no record at all and leaves wrote_news as it was.
    if (queue.empty()) return;
    EventQueueRecord record;
    // Swapping empties the queue, so an event is written in one record only.
    record.events.swap(queue);
    wrote_news = true;
    write_record(out, record);
}

void QGEventHandler::read_queue(ByteBuffer& in, std::optional<unsigned int> sender) {
    // The counts are checked against the record before anything is allocated for them.
    EventQueueRecord record;
    const std::string peer = game ? game->log_peer(sender) : std::string();
    RecordStream<RecordMode::Read> stream(in, &typeid(*this), peer);
    // The record must parse and use up the buffer exactly; trailing bytes count as broken, so
    // nothing from such a packet is delivered.
    if (!serialize(stream, record) || !in.ok() || !in.at_end()) {
        log_peer_message(peer, LogLevel::Warning, "Dropped an event record: its structure is broken.",
                         log_class_name_of(*this));
        return;
    }
    // Delivered only once the whole record has been read: a broken one leaves nothing behind.
    for (QGEvent& event : record.events) {
        // Example: an event whose type expects 12 bytes but carries 8 is logged and skipped, while
        // the other events of the same record are still delivered.
        if (event.size() != event_payload_size(uint32_t(event.type))) {
            // The actions read fixed layouts; this one cannot reach them.
            log_peer_message(peer, LogLevel::Warning,
                             "Dropped event type " + std::to_string(uint32_t(event.type)) + " with a payload of " +
                                 std::to_string(event.size()) + " bytes.",
                             log_class_name_of(*this));
            continue;
        }
        deliver(std::move(event), sender);
    }
}

void QGEventHandler::deliver(QGEvent&& event, std::optional<unsigned int> sender) {
    // On the server every event must name its connection; one without a sender, or one act_on
    // refuses, is only logged, and nothing is ever delayed there.
    if (game && game->is_server) {
        const uint32_t from = sender.value_or(0);
        if (!sender || !act_on(event, &from))
            log_peer_message(game->log_peer(sender), LogLevel::Warning,
                             "Ignored event type " + std::to_string(uint32_t(event.type)) + " from connection " +
                                 (sender ? std::to_string(*sender) : std::string("?")) + ".",
                             log_class_name_of(*this));
        return;
    }
    if (!event.delayed.get()) {
        act_on(event, nullptr);
        return;
    }
    const int64_t now = game ? game->now_ms() : 0;
    // Example: with delay_ms 200, an event arriving at 1000 ms is due at 1200 ms and acts on the
    // first update at or after that.
    delayed_events.push_back({now + delay_ms, std::move(event)});
}

bool QGEventHandler::creation_id_is_new(const QGEvent& event) const {
    const uint32_t id = event_entity_id(event);
    // An id of 0, or one the registry already holds, is refused and logged; only an unused nonzero
    // id may build an object.
    if (id != 0 && !game->registry().holds(id)) return true;
    // Creation records come from the server.
    log_peer_message(game->log_peer(std::nullopt), LogLevel::Warning,
                     "Ignored a creation record (type " + std::to_string(uint32_t(event.type)) + ") for EntityID " +
                         std::to_string(id) + ", which is " + (id == 0 ? "invalid." : "already taken."),
                     log_class_name_of(*this));
    return false;
}

void QGEventHandler::dispatch(const QGEvent& event) {
    const uint32_t type = uint32_t(event.type);
    // Unknown types are dropped without a log line, unlike a size mismatch.
    if (type >= kEventTypeCount) return;
    if (event.size() != event_payload_size(type)) {
        log_message(LogLevel::Warning,
                    "Dropped event type " + std::to_string(type) + " with a payload of " +
                        std::to_string(event.size()) + " bytes.",
                    log_class_name_of(*this));
        return;
    }
    act_on(event, nullptr);
}

bool QGEventHandler::act_on(const QGEvent& event, const uint32_t* sender) {
    const uint32_t type = uint32_t(event.type);
    const EventWiring& wiring = event_wiring(type);
    // A number outside the table: the server refuses it, a client does nothing.
    if (!wiring.deliver) return !sender;
    // Without a session the event counts as handled, though nothing acts on it.
    if (!game) return true;
    // The server issues its own ids; a client builds each object once.
    if (!game->is_server && is_creation_event(type) && !creation_id_is_new(event)) return true;
    // The wiring receives this type's listener list, so listeners see the event only after the
    // size and id checks.
    return wiring.deliver(*this, event, sender, (*listeners_)[type]);
}

void QGEventHandler::update(float) {
    if (delayed_events.empty()) return;
    const int64_t now = game ? game->now_ms() : 0;
    // The delay is the same for every event, so they fall due in arrival order.
    while (!delayed_events.empty() && delayed_events.front().due_ms <= now) {
        // The entry is moved out and popped before act_on runs, so the same front entry is never
        // acted on twice.
        QGEvent event = std::move(delayed_events.front().event);
        delayed_events.pop_front();
        // Its size was checked as it arrived.
        act_on(event, nullptr);
    }
}
