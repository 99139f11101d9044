#pragma once
#include <string>
#include <vector>

namespace platform {

// Starts the program with the arguments, detached from our standard input; returns its pid or
// -1 when it cannot be started (not found, or exec failed). The program runs in a session of its
// own, under the init process rather than as our child (so it never becomes our zombie), with
// our standard output and error and none of our other open files. "brawl_server.exe" and other names ending in ".exe" are looked
// up without the extension beside the running executable first, then as given.
int start_program(const std::string& program, const std::vector<std::string>& args);

// Tells whether a program that start_program started has ended: it is no child of ours, so its
// exit status is not ours to read, but its end is. Taken right after the start: the pid could name
// another process only if the program had ended and the system reused its number meanwhile.
class ProgramWatch {
public:
    explicit ProgramWatch(int pid);
    ~ProgramWatch();
    ProgramWatch(const ProgramWatch&) = delete;
    ProgramWatch& operator=(const ProgramWatch&) = delete;

    // True once the program has ended (or was gone already when watched). Any thread may ask.
    bool ended() const;

private:
    int pid_;
    // The process's descriptor; -1 when the system gave none (then the pid is asked).
    int fd_ = -1;
    bool gone_ = false;
};

// Splits a command-line argument string as a shell-less Windows program would: blanks separate
// arguments, double quotes group, and a backslash before a double quote makes it literal.
std::vector<std::string> split_command_line(const std::string& args);

// Resolves the program name as start_program does; empty when nothing runnable is found.
std::string resolve_program(const std::string& program);

}  // namespace platform
