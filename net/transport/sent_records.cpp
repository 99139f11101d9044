/*
 * Chooses which records of a sync packet go to one peer by comparing each with the bytes kept for
 * its id from the previous call, then keeps this packet's records as the new reference. The
 * entries are rebuilt into the next_ vectors and swapped in, so each call replaces the whole
 * reference, and forget empties it so every record goes again.
 */
#include "net/transport/sent_records.h"

#include <cstring>

void HeldStates::hold(const uint8_t* record, size_t size) {
    // Keyed by id, so a newer record of the same id overwrites the held one.
    records_[net_detail::load_u32_be(record)].assign(record, record + size);
}

void HeldStates::release(ByteBuffer& out) {
    for (const auto& [id, record] : records_) out.append(record.data(), record.size());
    records_.clear();
}

void SentRecords::pick(const ByteBuffer& packet, const ChangeKeys& keys, uint32_t refresh_sends, ByteBuffer& out,
                       HeldStates* held) {
    // The packet is a well-formed sync packet: every record header and its bytes are there.
    const uint8_t* p = packet.data();
    // The keys have the packet's records at the same places.
    const uint8_t* key = keys.bytes.size() == packet.size() ? keys.bytes.data() : p;
    auto news = keys.news.begin(), states = keys.states.begin();
    out.clear();
    out.append(p, sync_header_size);
    next_entries_.clear();
    next_bytes_.clear();
    size_t k = 0;
    for (size_t pos = sync_header_size; pos < packet.size();) {
        const uint32_t id = net_detail::load_u32_be(p + pos), n = net_detail::load_u32_be(p + pos + 4);
        const uint8_t* bytes = key + pos + 8;
        while (news != keys.news.end() && *news < id) ++news;
        if (news != keys.news.end() && *news == id) {
            // Not kept: the next news goes whatever it holds.
            out.append(p + pos, 8 + size_t(n));
            pos += 8 + size_t(n);
            continue;
        }
        while (k < entries_.size() && entries_[k].id < id) ++k;
        const bool same = k < entries_.size() && entries_[k].id == id && entries_[k].size == n &&
                          (n == 0 || std::memcmp(bytes_.data() + entries_[k].offset, bytes, n) == 0);
        const uint32_t refreshed = same ? entries_[k].refreshed : 0;
        const bool settled = refreshed >= kFullRateRefreshes;
        // Adding id spreads refreshes over packets: with refresh_sends 8 and sends_ 5, id 3
        // refreshes now and id 4 on the next pick; once settled, the period is 64.
        const bool refresh =
            refresh_sends != 0 && (sends_ + id) % (refresh_sends * (settled ? kRefreshBackoff : 1)) == 0;
        while (states != keys.states.end() && *states < id) ++states;
        if (!same || !entries_[k].repeated || refresh) {
            if (held && states != keys.states.end() && *states == id) held->hold(p + pos, 8 + size_t(n));
            else out.append(p + pos, 8 + size_t(n));
        }
        const bool came_again = same && entries_[k].repeated && refresh && !settled;
        // Storing same as repeated sends an unchanged record a second time before it waits for
        // refreshes.
        next_entries_.push_back({id, next_bytes_.size(), n, same, refreshed + (came_again ? 1 : 0)});
        next_bytes_.insert(next_bytes_.end(), bytes, bytes + n);
        pos += 8 + size_t(n);
    }
    entries_.swap(next_entries_);
    bytes_.swap(next_bytes_);
    ++sends_;
}

void SentRecords::forget() {
    entries_.clear();
    bytes_.clear();
}
