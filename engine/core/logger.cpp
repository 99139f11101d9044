#include "engine/core/logger.h"

#include <cxxabi.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/clock.h"
#include "platform/paths.h"

namespace {

const char* const kLevelNames[] = {"", "STATUS", "WARNING", "ERROR", "FATAL ERROR", "FORCED"};

// What one limit let out in its window and what it left out. The window opens with the limit's
// first line after the last one was over.
struct Allowance {
    bool open = false;
    int64_t start = 0;
    uint64_t used = 0;
    uint64_t left_out = 0;
};

// A kind of line that peers cause: one peer's log lines of a kind, or the printed lines of a kind
// of all peers together (filed under no peer).
struct Kind {
    Allowance allowance;
    bool printed = false;
    LogLevel level = LogLevel::Warning;
    std::string class_name;
    std::string last_peer;
    std::string last_left_out;
};

// Held behind a function so that no other file's static initialiser can see it half-built.
struct LogState {
    std::mutex mutex;
    bool logging_enabled = false;
    bool file_logging_enabled = false;
    bool console_output = true;
    int log_level = 0;
    std::string log_file_path = "logfile.txt";
    std::ofstream log_file;
    std::ostream* out = &std::cout;
    // 0: no cap. file_bytes counts what the open file holds; file_ended is set once the closing
    // line is written or a write failed.
    uint64_t file_limit = 0;
    uint64_t file_bytes = 0;
    bool file_ended = false;
    LogLimits limits;
    int64_t (*clock)() = nullptr;
    // The bytes of bounded lines, by where they go and whose they are (see Outlet, Source).
    Allowance outlets[2][2];
    // By peer, then kind.
    std::map<std::pair<std::string, std::string>, Kind> kinds;
    // When the earliest window with lines left out is over (INT64_MAX: none is open).
    int64_t next_count_due = INT64_MAX;
    bool counts_at_exit = false;
};

enum Outlet { kConsole, kFile };
// The program's own lines and those peers cause are bounded apart.
enum Source { kOwn, kPeers };
// Of a kind of printed line, all addresses together may print this many times one address's.
constexpr uint32_t kAllAddresses = 4;

// Peers and kinds remembered at most; beyond it the ones whose window is over are written out
// and forgotten, and if that is not enough, all of them.
constexpr size_t kMaxKinds = 4096;
// Longest kind key and longest remembered line of a kind.
constexpr size_t kMaxKindBytes = 96;
constexpr size_t kMaxRememberedBytes = 240;

LogState& state() {
    static LogState* s = new LogState();  // never freed: usable from other objects' destructors
    return *s;
}

// The first (re)open of a run empties the file; later ones append.
void reopen_log_file(LogState& s) {
    bool had_file = s.log_file.is_open();
    std::string path = platform::native_path(s.log_file_path);
    if (!had_file) {
        std::ofstream truncate(path, std::ios::out | std::ios::trunc);
    }
    s.log_file.close();
    s.log_file.clear();
    s.log_file.open(path, std::ios::out | std::ios::app);
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    s.file_bytes = error ? 0 : uint64_t(size);
    s.file_ended = false;
}

void write_file_line_locked(LogState& s, const std::string& line) {
    if (s.file_ended || !s.log_file.is_open()) return;
    const std::string closing = "FORCED: The log file reached its size limit of " + std::to_string(s.file_limit) +
                                " bytes; nothing more is written to it.";
    const bool fits = s.file_limit == 0 || s.file_bytes + line.size() + closing.size() + 2 <= s.file_limit;
    const std::string& text = fits ? line : closing;
    s.log_file << text << '\n';
    s.log_file.flush();
    s.file_bytes += text.size() + 1;
    // A failed write (a full disk, the process's file size limit) is not worth the program.
    if (!fits || !s.log_file) s.file_ended = true;
}

int64_t now_locked(const LogState& s) { return s.clock ? s.clock() : int64_t(platform::monotonic_ms()); }

void put_console_locked(LogState& s, const std::string& line) { *s.out << (line + "\n") << std::flush; }

// A clock that went back ends the window too.
bool window_over(const LogState& s, const Allowance& a, int64_t now) {
    return now < a.start || now - a.start >= s.limits.window_ms;
}

uint64_t outlet_bytes(const LogState& s, int outlet) {
    return outlet == kConsole ? s.limits.console_bytes : s.limits.file_bytes;
}

void put_outlet_locked(LogState& s, int outlet, const std::string& line) {
    if (outlet == kConsole) put_console_locked(s, line);
    else write_file_line_locked(s, line);
}

// The count goes where its lines would have gone, outside their bound.
void write_outlet_count_locked(LogState& s, int outlet, int source) {
    const uint64_t n = s.outlets[outlet][source].left_out;
    const std::string line = "FORCED: Left out " + std::to_string(n) + " line" + (n == 1 ? "" : "s") +
                             (source == kPeers ? " that peers caused" : " of the program's own") +
                             (outlet == kConsole ? " on standard output" : " from the log file") + ": more than " +
                             std::to_string(outlet_bytes(s, outlet)) + " bytes came within " +
                             std::to_string(s.limits.window_ms) + " ms.";
    put_outlet_locked(s, outlet, line);
}

// Ends the window once it is over (at exit, whatever its age) and writes its count.
template <class WriteCount>
void end_window_locked(LogState& s, Allowance& a, int64_t now, bool at_exit, WriteCount&& write_count) {
    if (!a.open || (!at_exit && !window_over(s, a, now))) return;
    a.open = false;
    if (a.left_out == 0) return;
    write_count();
    a.left_out = 0;
}

// The one place that decides what a limit lets out: cost units within allowed in each window;
// the rest is counted, and its count written once the window is over.
template <class WriteCount>
bool admit_locked(LogState& s, Allowance& a, uint64_t cost, uint64_t allowed, WriteCount&& write_count) {
    const int64_t now = now_locked(s);
    end_window_locked(s, a, now, false, write_count);
    if (!a.open) {
        a.open = true;
        a.start = now;
        a.used = 0;
    }
    if (a.used + cost <= allowed) {
        a.used += cost;
        return true;
    }
    ++a.left_out;
    s.next_count_due = std::min(s.next_count_due, a.start + s.limits.window_ms);
    if (!s.counts_at_exit) s.counts_at_exit = std::atexit(log_write_left_out) == 0;
    return false;
}

// A bounded line goes out while its window has room and is counted otherwise.
void write_outlet_locked(LogState& s, int outlet, int source, const std::string& line, bool bounded) {
    const uint64_t allowed = outlet_bytes(s, outlet);
    if (bounded && allowed != 0 && !admit_locked(s, s.outlets[outlet][source], line.size() + 1, allowed, [&] {
            write_outlet_count_locked(s, outlet, source);
        }))
        return;
    put_outlet_locked(s, outlet, line);
}

void write_line_locked(LogState& s, LogLevel lv, const std::string& message, const std::string& class_name,
                       bool from_peer = false) {
    if (!s.logging_enabled) return;
    int level = static_cast<int>(lv);
    if (lv != LogLevel::Forced && level < s.log_level) return;

    std::string line;
    const char* level_name = (level >= 0 && level <= 5) ? kLevelNames[level] : "";
    if (level != 0) {
        line = level_name;
        if (!class_name.empty()) line += " in " + class_name;
        line += ": ";
        line += message;
    } else {
        line = class_name.empty() ? message : class_name + ": " + message;
    }
    // Errors and worse go out whole unless a peer caused them: many peers can cause those too.
    const bool bounded = lv != LogLevel::Forced && (from_peer || lv < LogLevel::Error);
    const int source = from_peer ? kPeers : kOwn;
    if (s.console_output) write_outlet_locked(s, kConsole, source, line, bounded);
    if (s.file_logging_enabled) write_outlet_locked(s, kFile, source, line, bounded);
}

// The kind of a line: its class and its message with every run of digits as one '#', so that
// lines that differ only in ids, sizes or addresses count together.
std::string kind_of(const std::string& class_name, const std::string& message) {
    std::string kind = class_name + '|';
    for (size_t i = 0; i < message.size() && kind.size() < kMaxKindBytes; ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(message[i])) != 0;
        if (!digit) kind += message[i];
        else if (i == 0 || !std::isdigit(static_cast<unsigned char>(message[i - 1]))) kind += '#';
    }
    return kind;
}

// A log line's count goes where its lines went. A printed kind's count of all addresses, at most
// one a kind and window, is printed whole; one address's goes within the bound of peers' lines on
// standard output, since a flood from many addresses brings as many counts.
void write_kind_count_locked(LogState& s, const std::string& peer, const Kind& k) {
    const std::string count =
        "Left out " + std::to_string(k.allowance.left_out) + " similar line" + (k.allowance.left_out == 1 ? "" : "s");
    if (!k.printed)
        write_line_locked(s, k.level, count + " caused by " + peer + "; the last: " + k.last_left_out, k.class_name,
                          true);
    else if (peer.empty()) put_console_locked(s, count + "; the last, of " + k.last_peer + ": " + k.last_left_out);
    else write_outlet_locked(s, kConsole, kPeers, count + "; the last, of " + peer + ": " + k.last_left_out, true);
}

void end_kind_window_locked(LogState& s, const std::string& peer, Kind& k, int64_t now, bool at_exit) {
    end_window_locked(s, k.allowance, now, at_exit, [&] { write_kind_count_locked(s, peer, k); });
}

void prune_kinds_locked(LogState& s, int64_t now) {
    if (s.kinds.size() <= kMaxKinds) return;
    for (bool all : {false, true}) {
        for (auto it = s.kinds.begin(); it != s.kinds.end();) {
            if (!all && it->second.allowance.open && !window_over(s, it->second.allowance, now)) {
                ++it;
                continue;
            }
            end_kind_window_locked(s, it->first.first, it->second, now, true);
            it = s.kinds.erase(it);
        }
        if (s.kinds.size() <= kMaxKinds / 2) return;
    }
}

// Writes the counts of the windows over by now (every one at exit).
void write_due_counts_locked(LogState& s, bool at_exit) {
    const int64_t now = now_locked(s);
    if (!at_exit && now < s.next_count_due) return;
    s.next_count_due = INT64_MAX;
    for (auto& [key, k] : s.kinds) {
        end_kind_window_locked(s, key.first, k, now, at_exit);
        if (k.allowance.left_out != 0)
            s.next_count_due = std::min(s.next_count_due, k.allowance.start + s.limits.window_ms);
    }
    // Last: the kinds' counts may have been left out of them.
    for (int outlet : {kConsole, kFile})
        for (int source : {kOwn, kPeers}) {
            Allowance& a = s.outlets[outlet][source];
            end_window_locked(s, a, now, at_exit, [&] { write_outlet_count_locked(s, outlet, source); });
            if (a.left_out != 0) s.next_count_due = std::min(s.next_count_due, a.start + s.limits.window_ms);
        }
}

// Lets the line out within its kind's allowance under key_peer, or remembers it to be counted.
bool admit_kind_locked(LogState& s, const std::string& key_peer, const std::string& kind, uint32_t allowed,
                       const std::string& peer, LogLevel level, const std::string& message,
                       const std::string& class_name, bool printed) {
    Kind& k = s.kinds[{key_peer, kind}];
    k.printed = printed;
    if (admit_locked(s, k.allowance, 1, allowed, [&] { write_kind_count_locked(s, key_peer, k); })) return true;
    k.level = level;
    k.class_name = class_name;
    k.last_peer = peer;
    k.last_left_out = message.substr(0, kMaxRememberedBytes);
    return false;
}

// A peer's line within its kind's allowance; a printed line has no level and no class (a kind tag
// instead), and passes its address's allowance and then that of all addresses together.
bool write_peer_line_locked(LogState& s, const std::string& peer, LogLevel level, const std::string& message,
                            const std::string& class_name, bool printed) {
    if (!printed && (level == LogLevel::Forced || level < LogLevel::Warning)) {
        write_line_locked(s, level, message, class_name, true);
        return true;
    }
    // Lines the level drops cost nothing and count for nothing.
    if (!printed && (!s.logging_enabled || static_cast<int>(level) < s.log_level)) return false;
    const std::string kind = kind_of(class_name, message);
    bool out = true;
    if (!printed) out = admit_kind_locked(s, peer, kind, s.limits.peer_lines, peer, level, message, class_name, false);
    else {
        if (!peer.empty())
            out = admit_kind_locked(s, peer, kind, s.limits.connection_lines, peer, level, message, class_name, true);
        if (out)
            out = admit_kind_locked(s, std::string(), kind, s.limits.connection_lines * kAllAddresses, peer, level,
                                    message, class_name, true);
    }
    if (out && printed) put_console_locked(s, message);
    else if (out) write_line_locked(s, level, message, class_name, true);
    prune_kinds_locked(s, now_locked(s));
    return out;
}

}  // namespace

void log_message(LogLevel level, std::string message, std::string class_name) {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    write_line_locked(s, level, message, class_name);
}

void log_peer_message(const std::string& peer, LogLevel level, std::string message, std::string class_name) {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (peer.empty()) write_line_locked(s, level, message, class_name);
    else write_peer_line_locked(s, peer, level, message, class_name, false);
}

void print_console_line(const std::string& line) {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    put_console_locked(s, line);
}

bool print_peer_line(const std::string& peer, const std::string& line) {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return write_peer_line_locked(s, peer, LogLevel::Warning, line, "", true);
}

bool print_stayed_peer_line(const std::string& peer, const std::string& line) {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return write_peer_line_locked(s, peer, LogLevel::Warning, line, "stayed", true);
}

void log_write_due_counts() {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    write_due_counts_locked(s, false);
}

void log_write_left_out() {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    write_due_counts_locked(s, true);
}

void log_forget_peer(const std::string& peer) {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (peer.empty()) return;  // the printed kinds, of every peer
    const int64_t now = now_locked(s);
    auto it = s.kinds.lower_bound({peer, std::string()});
    while (it != s.kinds.end() && it->first.first == peer) {
        end_kind_window_locked(s, peer, it->second, now, true);
        it = s.kinds.erase(it);
    }
}

void log_set_limits(LogLimits limits) {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.limits = limits;
}

void log_set_file_limit(uint64_t max_bytes) {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.file_limit = max_bytes;
}

void log_enable() {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.logging_enabled) return;
    s.logging_enabled = true;
    write_line_locked(s, LogLevel::Forced, "Logging enabled...", "");
}

void log_enable_file() {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.file_logging_enabled) return;
    s.file_logging_enabled = true;
    reopen_log_file(s);
    write_line_locked(s, LogLevel::Forced, "File logging enabled, writing to " + s.log_file_path + "...", "");
}

void log_set_file_path(std::string path) {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.log_file_path = path;
    reopen_log_file(s);
    write_line_locked(s, LogLevel::Forced, "Log file path set to " + path + ".", "");
}

void log_set_level(LogLevel level) {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.log_level = static_cast<int>(level);
    write_line_locked(s, LogLevel::Forced, "Logging level set to " + std::to_string(int(level)), "");
}

void log_disable_console() {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.console_output) return;
    write_line_locked(s, LogLevel::Forced, "Console logging disabled.", "");
    s.console_output = false;
}

std::string log_class_name(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    return std::string("class ") + (status == 0 && demangled ? demangled.get() : type.name());
}

void log_set_clock_for_tests(int64_t (*now_ms)()) {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.clock = now_ms;
}

void log_set_output_for_tests(std::ostream* out) {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.out = out ? out : &std::cout;
}

void log_reset_for_tests() {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.logging_enabled = false;
    s.file_logging_enabled = false;
    s.console_output = true;
    s.log_level = 0;
    s.log_file_path = "logfile.txt";
    s.log_file.close();
    s.log_file.clear();
    s.file_limit = 0;
    s.file_bytes = 0;
    s.file_ended = false;
    s.limits = LogLimits();
    s.clock = nullptr;
    for (auto& outlet : s.outlets)
        for (Allowance& a : outlet) a = Allowance();
    s.kinds.clear();
    s.next_count_due = INT64_MAX;
}
