#pragma once
#include <cstdint>
#include <string>
#include <typeinfo>

// One process-wide text log: standard output, and a file once file logging is on.
enum class LogLevel : int {
    None = 0,
    Status = 1,
    Warning = 2,
    Error = 3,
    FatalError = 4,
    Forced = 5,
};

void log_message(LogLevel level, std::string message, std::string class_name);
void log_enable();
void log_enable_file();
void log_set_file_path(std::string path);
void log_set_level(LogLevel level);
// Takes the log off standard output for the rest of the run (a program without a console);
// the file, when on, still gets every line. Says so once, on the console, before it goes quiet.
void log_disable_console();

// Caps the log file at max_bytes (0: no cap): the line that would cross it is replaced by one
// closing line, and the file gets nothing more. A write that fails (a full disk, a file size
// limit) ends the file's part of the log the same way, without ending the program.
void log_set_file_limit(uint64_t max_bytes);
// The cap of the programs' log files: a last guard only, far above what the file's window lets
// through in hours (kProgramLogLimits.file_bytes twice every ten seconds: under 3 MiB an hour).
constexpr uint64_t kProgramLogLimitBytes = 16 * 1024 * 1024;

// What the log lets out in each window of window_ms on the monotonic clock; what it leaves out is
// counted, and the count is written once its window is over: with the next line, at
// log_write_due_counts, when its peer is forgotten, and at the latest at exit.
// - peer_lines: lines of one kind (the reporting class and the message with its numbers left
//   out) that one peer causes, warnings and worse. They are left out of the file too.
// - connection_lines: lines of one kind printed for peers' coming and going, per address (a flood
//   from one address is that address's), and four times as many of all addresses together.
//   Players come at a player's pace, and a burst of a full match still prints whole; the lines of
//   a connection that stayed (print_stayed_peer_line) are counted apart from those that come and go.
// - console_bytes, file_bytes: bytes on standard output, and into the file, of the log's lines
//   below ERROR and of every line a peer causes (0: no bound); many peers together cause lines at
//   any rate, however each one is limited. The lines peers cause and the program's own have a
//   window each, so a flood of the one never takes the room of the other.
// Errors and worse that no peer caused, FORCED lines and print_console_line always go out.
struct LogLimits {
    uint32_t peer_lines = 10;
    uint32_t connection_lines = 32;
    uint64_t console_bytes = 0;
    int64_t window_ms = 10000;
    uint64_t file_bytes = 0;
};
void log_set_limits(LogLimits limits);
// The dedicated server's: a few hundred lines on standard output every ten seconds, some dozens
// into the file.
constexpr LogLimits kProgramLogLimits{10, 32, 16 * 1024, 10000, 4 * 1024};

// Prints one line on standard output, outside the log and its limits: the match's progress, the
// network failures the program meets itself.
void print_console_line(const std::string& line);
// Logs one line that what peer sent caused; an empty peer is no peer (as log_message).
void log_peer_message(const std::string& peer, LogLevel level, std::string message, std::string class_name);
// Prints one line on standard output, outside the log, for a peer's coming or going (a newcomer
// arriving, leaving, watching), within connection_lines; peer is its address. False when the
// line was left out (and counted).
bool print_peer_line(const std::string& peer, const std::string& line);
// As print_peer_line, for a connection that has stayed (a player), limited apart from the flood of
// those that come and go.
bool print_stayed_peer_line(const std::string& peer, const std::string& line);
// Writes the counts still open for the peer and forgets it (a connection that closed).
void log_forget_peer(const std::string& peer);
// Writes the counts of the windows that are over, so that a flood that stopped says what it left
// out without waiting for another line. Cheap while none is due: a program's loop calls it.
void log_write_due_counts();
// Writes every count still open (done at exit too).
void log_write_left_out();

// "class " + the demangled name of the type, as the log names a reporting object.
std::string log_class_name(const std::type_info& type);

template <typename T>
std::string log_class_name_of(const T& object) {
    return log_class_name(typeid(object));
}

// Where standard output goes is the process's business; tests redirect the log's own stream.
void log_set_output_for_tests(std::ostream* out);
// The clock of the limits' windows, in milliseconds (nullptr: the monotonic clock).
void log_set_clock_for_tests(int64_t (*now_ms)());
// Puts the process-wide state back to its start values (logging off, level 0, no file).
void log_reset_for_tests();
