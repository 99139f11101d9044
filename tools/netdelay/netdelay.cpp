// netdelay: a fixed delay on a link for scripts/load_test, since this kernel has no netem. It opens
// two TAP devices in its network namespace and passes every frame read from one to the other after
// the delay of that direction, in order. The devices go when it ends: after the given seconds, or on
// SIGINT, SIGTERM or SIGHUP. Run by hand (as root) through scripts/load_test.
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Frames held per direction at most; a link that holds more loses the newest, as a full queue does.
constexpr size_t kMaxHeldFrames = 20000;
// Larger than any frame of a TAP device without offloads (MTU 1500 and the Ethernet header).
constexpr size_t kFrameBytes = 65536;

volatile std::sig_atomic_t stop_signal = 0;

void on_stop(int signal) { stop_signal = signal; }

struct Frame {
    Clock::time_point due;
    std::vector<uint8_t> bytes;
};

struct Direction {
    const char* from_name = "";
    const char* to_name = "";
    int from = -1;
    int to = -1;
    Clock::duration delay{};
    std::deque<Frame> held;
    uint64_t passed = 0;
    uint64_t dropped_full = 0;
    uint64_t dropped_refused = 0;
};

// A TAP device of that name (made now unless it exists), read and written without blocking, or -1.
int open_tap(const char* name) {
    const int fd = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    ifreq request{};
    request.ifr_flags = IFF_TAP | IFF_NO_PI;
    std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
    if (ioctl(fd, TUNSETIFF, &request) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool read_milliseconds(const char* text, Clock::duration& out) {
    char* end = nullptr;
    const long ms = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || ms < 0 || ms > 60000) return false;
    out = std::chrono::milliseconds(ms);
    return true;
}

// Takes every frame waiting on the direction's source, each due its delay from now; false when the
// device has gone.
bool take_frames(Direction& d, std::vector<uint8_t>& buffer) {
    for (;;) {
        const ssize_t n = read(d.from, buffer.data(), buffer.size());
        if (n < 0) return errno == EAGAIN || errno == EINTR;
        if (n == 0) return true;
        if (d.held.size() >= kMaxHeldFrames) {
            ++d.dropped_full;
            continue;
        }
        d.held.push_back({Clock::now() + d.delay, std::vector<uint8_t>(buffer.begin(), buffer.begin() + n)});
    }
}

// Writes every frame whose time has come; a frame the device refuses (it is down) is lost.
void release_frames(Direction& d) {
    const Clock::time_point now = Clock::now();
    while (!d.held.empty() && d.held.front().due <= now) {
        const std::vector<uint8_t>& bytes = d.held.front().bytes;
        if (write(d.to, bytes.data(), bytes.size()) == ssize_t(bytes.size())) ++d.passed;
        else ++d.dropped_refused;
        d.held.pop_front();
    }
}

}  // namespace

int main(int argc, char** argv) {
    Direction directions[2];
    long seconds = 0;
    if (argc == 6) seconds = std::strtol(argv[5], nullptr, 10);
    if (argc != 6 || !read_milliseconds(argv[3], directions[0].delay) ||
        !read_milliseconds(argv[4], directions[1].delay) || seconds <= 0 || seconds > 86400) {
        std::fprintf(stderr, "Usage: netdelay <tap a> <tap b> <ms a to b> <ms b to a> <seconds>\n");
        return 2;
    }
    const int a = open_tap(argv[1]);
    const int b = a < 0 ? -1 : open_tap(argv[2]);
    if (a < 0 || b < 0) {
        std::fprintf(stderr, "netdelay: cannot open the TAP devices %s and %s: %s\n", argv[1], argv[2],
                     std::strerror(errno));
        return 1;
    }
    directions[0].from_name = directions[1].to_name = argv[1];
    directions[0].to_name = directions[1].from_name = argv[2];
    directions[0].from = directions[1].to = a;
    directions[0].to = directions[1].from = b;

    // The stop signals are taken only while waiting, so that none falls between a check and the wait.
    sigset_t stops, waiting;
    sigemptyset(&stops);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&stops, s);
        std::signal(s, on_stop);
    }
    sigprocmask(SIG_BLOCK, &stops, &waiting);
    sigdelset(&waiting, SIGINT);
    sigdelset(&waiting, SIGTERM);
    sigdelset(&waiting, SIGHUP);

    std::printf("netdelay: %s and %s ready\n", argv[1], argv[2]);
    std::fflush(stdout);
    const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    std::vector<uint8_t> buffer(kFrameBytes);
    while (stop_signal == 0) {
        Clock::time_point next = end;
        for (const Direction& d : directions)
            if (!d.held.empty() && d.held.front().due < next) next = d.held.front().due;
        const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(next - Clock::now());
        if (next == end && wait.count() <= 0) break;
        timespec timeout{};
        if (wait.count() > 0) {
            timeout.tv_sec = time_t(wait.count() / 1000000000);
            timeout.tv_nsec = long(wait.count() % 1000000000);
        }
        pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        if (ppoll(fds, 2, &timeout, &waiting) < 0 && errno != EINTR) break;
        bool open = true;
        for (Direction& d : directions) {
            open = take_frames(d, buffer) && open;
            release_frames(d);
        }
        if (!open) break;
    }
    for (const Direction& d : directions)
        std::printf("netdelay %s to %s: %llu frames passed, %llu lost to a full hold, %llu refused by the device\n",
                    d.from_name, d.to_name, static_cast<unsigned long long>(d.passed),
                    static_cast<unsigned long long>(d.dropped_full),
                    static_cast<unsigned long long>(d.dropped_refused));
    close(a);
    close(b);
    return 0;
}
