#pragma once
// The event targets' input as a peer's operations, each a selector byte (modulo 6) and its bytes,
// sent as well-formed sync packets: 0 an event (type: below 128 a creation, else any; id; flag;
// then flag bits 2 to 4 count bytes over a payload longer than four, behind its first four), 1 a
// removal (id, flag), 2 a record and 3 chat lines (id; count modulo 16; that many bytes), 4 a
// packet end (its byte: the next packets' flag), 5 a frame end (its byte: the frame's length).
// Flag bit 0: delayed; bit 1: in the handler's record of the event just before. Ids are 1 (the
// handler) to 6. Creations, removals, Input and Aim name the id or the sender in their first four
// bytes, JoinGame the sender; a level is small and of the quickest preset, a thousand a second.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/random.h"
#include "fuzz_support.h"
#include "game/base/qg_event_handler.h"
#include "game/levelgen/level_parameters.h"
#include "game/match/qg_chat.h"

namespace fuzz {

class EventScript {
public:
    EventScript(const uint8_t* data, size_t size) : at_(data), end_(data + size) {}

    // The target gives now_ms() and sender(flag), and takes packet(flag, bytes) and frame(byte).
    template <class Target>
    void run(Target& target) {
        while (at_ < end_) {
            const uint8_t op = next() % 6;
            if (op == 0) event(type_of(next()), target.sender(flag_));
            else if (op == 1) event(EQGEventType::RemoveObject, 0);
            else if (op < 4) bytes_record(op == 3, target.sender(flag_));
            else if (op == 4) end_packet(target), flag_ = next();
            else end_packet(target), target.frame(next());
        }
        end_packet(target);
    }

private:
    uint8_t next() { return at_ < end_ ? *at_++ : 0; }
    uint32_t pool_id() { return 1 + next() % 6; }
    ByteBuffer bytes(size_t n) {
        const uint8_t* from = std::exchange(at_, at_ + std::min<size_t>(n, end_ - at_));
        return ByteBuffer(from, size_t(at_ - from));
    }

    static EQGEventType type_of(uint8_t pick) {
        static std::vector<uint32_t> creations;
        if (creations.empty())
            for (uint32_t type = 0; type < kEventTypeCount; ++type)
                if (is_creation_event(type)) creations.push_back(type);
        return EQGEventType(pick < 128 ? creations[pick % creations.size()] : pick % kEventTypeCount);
    }

    // A record of an id's bytes, or of a chat line of them.
    void bytes_record(bool chat, uint32_t sender) {
        const uint32_t id = pool_id();
        const ByteBuffer text = bytes(next() % 16);
        ByteBuffer lines;
        QGChat writer(nullptr, id);
        writer.lines.emplace_back(sender, std::string(text.data(), text.data() + text.size()));
        if (chat) writer.mode = Networkable::Write, writer.current_packet = &lines, writer.sync_fields();
        record(id, chat ? lines : text);
    }

    // What fits of n bytes, into the payload at offset.
    static void put(QGEvent& e, size_t offset, const void* value, size_t n) {
        if (n > 0 && offset < e.data.size())
            std::memcpy(e.data.data() + offset, value, std::min(n, e.data.size() - offset));
    }

    void event(EQGEventType type, uint32_t sender) {
        const uint32_t id = pool_id();
        const uint8_t flags = next();
        QGEvent e(type, flags & 1);
        if (type == EQGEventType::GenerateLevel) {
            LevelCreation level;
            level.parameters.gen = uint32_t(GeneratorPreset::Hills);
            level.parameters.size_x = level.parameters.size_y = 64;
            e.set_record<EQGEventType::GenerateLevel>(level, flags & 1);
        }
        if (type == EQGEventType::JoinGame) e.set_record<EQGEventType::JoinGame>(JoinRequest{{}, sender}, flags & 1);
        else put(e, 0, type == EQGEventType::Input || type == EQGEventType::Aim ? &sender : &id, 4);
        const ByteBuffer overlay = bytes(type == EQGEventType::GenerateLevel || e.size() <= 4 ? 0 : flags / 4 % 8);
        put(e, 4, overlay.data(), overlay.size());
        if (!(flags & 2)) close_events();
        events_.push_back(std::move(e));
    }

    void close_events() {  // the events so far, as one record of the handler
        if (!events_.empty()) record(1, session_test::record_of(std::exchange(events_, {})));
    }

    void record(uint32_t id, const ByteBuffer& b) { close_events(), records_.emplace_back(id, b); }

    template <class Target>
    void end_packet(Target& target) {
        close_events();
        target.packet(flag_, session_test::sync_packet(std::exchange(records_, {}), target.now_ms()));
    }

    const uint8_t *at_, *end_;
    uint8_t flag_ = 0;
    std::vector<QGEvent> events_;
    session_test::SyncRecords records_;
};

// A session a script's frames step on a clock of its own (a frame byte's bits 0 to 2: the step in
// 60ths of a second, less one); a target adds its transports.
struct ScriptedSession {
    explicit ScriptedSession(bool server) : game(session(server, &clock)) { random_seed(1); }
    int64_t now_ms() const { return clock.now_ms(); }
    void frame(uint8_t length) {
        const float dt = float(length % 8 + 1) / 60.0f;
        clock.advance(int64_t(dt * 1000)), game->update(dt);
    }

    ManualNetClock clock{1000};
    std::unique_ptr<QGGame> game;
};

// A fresh target takes the script, then frames enough for the delayed events.
template <class Target>
int play(const uint8_t* data, size_t size) {
    Target target;
    EventScript(data, size).run(target);
    for (int i = 0; i < 6; ++i) target.frame(3);
    return 0;
}

}  // namespace fuzz
