#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/byte_buffer.h"
#include "net/sync/protocol.h"

// On datagrams, a record that did not change comes again on its refresh, once in this many packets
// to a peer, until its value has come again kFullRateRefreshes times, and once in kRefreshBackoff
// times as many from then on: what a lost datagram carried is not missed for good. A stream loses
// nothing and has no refresh.
constexpr uint32_t kStateRefreshSends = 8;
// A value that came again on this many refreshes has most likely arrived: from then on its refresh
// comes kRefreshBackoff times as seldom. The records of held items, which change only in what the
// receiver works out, go on their refreshes alone, and took a fifth of the state a thinned peer got.
constexpr uint32_t kFullRateRefreshes = 2;
constexpr uint32_t kRefreshBackoff = 8;

// The newest record of each state (RecordKind::State) that waits to go to one peer: a newer value
// replaces the one held, so a state never waits behind an older copy of itself.
class HeldStates {
public:
    // A whole record: id and byte count (u32 big-endian each), then its bytes.
    void hold(const uint8_t* record, size_t size);
    bool empty() const { return records_.empty(); }
    // Appends the records held, in ascending id, to out; none is held afterwards.
    void release(ByteBuffer& out);
    void clear() { records_.clear(); }

private:
    std::map<uint32_t, std::vector<uint8_t>> records_;
};

// The records of the sync packets last sent to one peer, to leave out what it already has.
class SentRecords {
public:
    // Puts into out the header of the sync packet and those of its records that go to the peer:
    // a record whose bytes differ from the last ones sent, an unchanged one once more (the
    // receiver's older and newer values are then equal, so it holds the object where it
    // stopped), and every record on its refresh, one packet in refresh_sends, so that what a lost
    // datagram carried comes again (after kFullRateRefreshes refreshes of the same bytes, one packet
    // in refresh_sends x kRefreshBackoff). Records are expected in ascending id, as the sender's map
    // lists them; one out of order is sent. With key bytes of the packet's size (its change keys, see
    // ChangeKeys), records are compared by their keys and sent as they are; news always goes.
    // With held, the states picked are held there instead of put into out.
    void pick(const ByteBuffer& packet, const ChangeKeys& keys, uint32_t refresh_sends, ByteBuffer& out,
              HeldStates* held = nullptr);
    // The peer may have missed what was picked last (a new connection, a send that failed):
    // everything goes again.
    void forget();

private:
    struct Entry {
        uint32_t id = 0;
        size_t offset = 0;
        uint32_t size = 0;
        // Sent twice or more with these bytes.
        bool repeated = false;
        // Refreshes these bytes came again on, up to kFullRateRefreshes.
        uint32_t refreshed = 0;
    };
    std::vector<Entry> entries_, next_entries_;
    std::vector<uint8_t> bytes_, next_bytes_;
    uint32_t sends_ = 0;
};
