#pragma once
// What the event targets share: the input decoded into a peer's operations, each a selector byte
// and its own bytes, turned into well-formed sync packets whose records any receiver reads:
//   0 event: a type byte (below 128 one of the creation types, else any type of the table), an id
//     byte and a flag byte, then, for a payload longer than four bytes, as many bytes as the
//     flag's bits 2 to 4 count, which overwrite the payload behind its first four
//   1 removal: an id byte and a flag byte
//   2 record: an id byte, a count byte (bits 0 to 3) and that many bytes
//   3 chat lines: an id byte, a count byte (bits 0 to 3) and that many bytes of text
//   4 the packet ends; its byte is the target's (channel or sender) for the packets after it
//   5 the frame ends; its byte is the target's (the frame's length)
// An event's flag: bit 0 delayed, bit 1 in the same record of the event handler (id 1) as the
// event before, when nothing came between them; otherwise it starts a record of its own. Ids come
// from a pool of six, 1 to 6: the handler's and the ones creations name (a level's among them). A
// creation, removal, Input or Aim names the id or the sender in its first four bytes, JoinGame the
// sender after its name; a level is a small one of the quickest preset, whatever bytes follow, so
// that a thousand are made a second.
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

    // Runs the operations to the end of the input, then ends the packet under way. The target
    // gives its clock (now_ms()), the sender its flag byte names (sender(flag)), and takes each
    // packet (packet(flag, bytes)) and each frame (frame(byte)).
    template <class Target>
    void run(Target& target) {
        while (at_ < end_) {
            switch (next() % 6) {
            case 0: {
                const uint8_t pick = next();
                event(pick < 128 ? creation(pick) : EQGEventType(pick % kEventTypeCount), target.sender(flag_));
                break;
            }
            case 1: event(EQGEventType::RemoveObject, 0); break;
            case 2: {
                const uint32_t id = pool_id();
                record(id, bytes(next() % 16));
                break;
            }
            case 3: {
                const uint32_t id = pool_id();
                const ByteBuffer text = bytes(next() % 16);
                QGChat writer(nullptr, id);
                writer.lines.emplace_back(target.sender(flag_), std::string(text.data(), text.data() + text.size()));
                ByteBuffer out;
                writer.mode = Networkable::Write;
                writer.current_packet = &out;
                writer.sync_fields();
                record(id, out);
                break;
            }
            case 4: end_packet(target), flag_ = next(); break;
            default: end_packet(target), target.frame(next());
            }
        }
        end_packet(target);
    }

private:
    uint8_t next() { return at_ < end_ ? *at_++ : 0; }
    uint32_t pool_id() { return 1 + next() % 6; }
    ByteBuffer bytes(size_t n) {
        n = std::min<size_t>(n, end_ - at_);
        ByteBuffer out(at_, n);
        at_ += n;
        return out;
    }

    static EQGEventType creation(uint8_t pick) {
        static const std::vector<uint32_t> types = [] {
            std::vector<uint32_t> out;
            for (uint32_t type = 0; type < kEventTypeCount; ++type)
                if (is_creation_event(type)) out.push_back(type);
            return out;
        }();
        return EQGEventType(types[pick % types.size()]);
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
        const auto put = [&e](size_t offset, const void* value, size_t n) {
            if (n > 0 && offset < e.data.size())
                std::memcpy(e.data.data() + offset, value, std::min(n, e.data.size() - offset));
        };
        if (type == EQGEventType::JoinGame) e.set_record<EQGEventType::JoinGame>(JoinRequest{{}, sender}, flags & 1);
        else put(0, type == EQGEventType::Input || type == EQGEventType::Aim ? &sender : &id, 4);
        const ByteBuffer overlay = bytes(type == EQGEventType::GenerateLevel || e.size() <= 4 ? 0 : flags / 4 % 8);
        put(4, overlay.data(), overlay.size());
        if (!(flags & 2)) close_events();
        events_.push_back(std::move(e));
    }

    // The events gathered so far become a record of the handler.
    void close_events() {
        if (events_.empty()) return;
        EventQueueRecord queue{std::exchange(events_, {})};
        ByteBuffer out;
        write_record(out, queue);
        record(1, out);
    }

    void record(uint32_t id, const ByteBuffer& bytes) {
        close_events();
        records_.write_u32_be(id);
        records_.write_u32_be(uint32_t(bytes.size()));
        records_.append(bytes.data(), bytes.size());
    }

    template <class Target>
    void end_packet(Target& target) {
        close_events();
        ByteBuffer packet;
        packet.write_u32_le(0);
        packet.write_i64_le(target.now_ms());
        packet.append(records_.data(), records_.size());
        records_.clear();
        target.packet(flag_, std::move(packet));
    }

    const uint8_t* at_;
    const uint8_t* end_;
    uint8_t flag_ = 0;
    std::vector<QGEvent> events_;
    ByteBuffer records_;
};

// A session that a script's frames step, on a clock of its own; a target adds its transports. A
// frame byte's bits 0 to 2 give the step's length in 60ths of a second less one.
struct ScriptedSession {
    explicit ScriptedSession(bool server) : game(session(server, &clock)) { random_seed(1); }
    int64_t now_ms() const { return clock.now_ms(); }
    void frame(uint8_t length) {
        const float dt = float(length % 8 + 1) / 60.0f;
        clock.advance(int64_t(dt * 1000));
        game->update(dt);
    }

    ManualNetClock clock{1000};
    std::unique_ptr<QGGame> game;
};

// The script of the bytes, then frames enough for the delayed events.
template <class Target>
void play(Target& target, const uint8_t* data, size_t size) {
    EventScript(data, size).run(target);
    for (int i = 0; i < 6; ++i) target.frame(3);
}

}  // namespace fuzz
