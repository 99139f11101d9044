/*
 * Exercises the logger through its test hooks. Each test starts from a reset logger whose console
 * output goes into the fixture's string stream and whose clock reads test_now. It then calls the
 * logging functions and compares the text written, split into lines, or the contents of a scratch
 * file. Logging is off until log_enable. Enabling and setting the level write forced lines of
 * their own, so tests that want only their own lines clear the stream after enabling. The last
 * three tests drive the flood limits by moving test_now across a window and calling
 * log_write_due_counts, then check how many lines printed and how many were counted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "engine/core/logger.h"
#include "support/test_support.h"

namespace {

// SetUp does not reset it, so each test that depends on windows sets it before its first limited
// line.
int64_t test_now = 0;  // the limits' windows run on the test's clock

// Every test gets a fresh `out` and a logger reset around it, so nothing written or configured by
// one test is seen by the next.
class LoggerTest : public ::testing::Test {
protected:
    // Reset comes first so no level, file, console or limit setting from an earlier test carries
    // over. The clock hook captures nothing and reads test_now on every call.
    void SetUp() override {
        log_reset_for_tests();
        log_set_output_for_tests(&out);
        log_set_clock_for_tests([] { return test_now; });
    }
    // The output pointer is cleared because `out` is destroyed with the fixture. A logger still
    // pointing at it would write into a dead stream.
    void TearDown() override {
        log_reset_for_tests();
        log_set_output_for_tests(nullptr);
    }
    // Splits on newlines: the final newline yields no empty entry, and an empty stream gives an
    // empty vector.
    std::vector<std::string> lines() const {
        std::vector<std::string> r;
        std::istringstream in(out.str());
        for (std::string l; std::getline(in, l);) r.push_back(l);
        return r;
    }
    std::ostringstream out;
};

// The virtual destructor makes the type polymorphic, so typeid on a Reporter reference yields the
// derived type in ClassNameIsDemangledRuntimeType.
struct Reporter {
    virtual ~Reporter() = default;
};
struct DerivedReporter : Reporter {};

}  // namespace

// Even Forced lines and the level change write nothing before log_enable.
TEST_F(LoggerTest, NothingIsWrittenWhileLoggingIsOff) {
    log_message(LogLevel::Forced, "forced", "");
    log_message(LogLevel::Error, "error", "class X");
    log_set_level(LogLevel::Warning);
    EXPECT_EQ(out.str(), "");
}

// Clearing the stream after enabling drops the forced enable line. At Warning, Status and None
// lines are dropped, while Warning, Error, FatalError and Forced remain in that order.
TEST_F(LoggerTest, LevelFilterKeepsForcedLines) {
    log_enable();
    log_set_level(LogLevel::Warning);
    out.str("");
    log_message(LogLevel::Status, "dropped", "");
    log_message(LogLevel::Warning, "w", "");
    log_message(LogLevel::Error, "e", "");
    log_message(LogLevel::FatalError, "f", "");
    log_message(LogLevel::Forced, "x", "");
    log_message(LogLevel::None, "plain", "");
    EXPECT_EQ(lines(), (std::vector<std::string>{"WARNING: w", "ERROR: e", "FATAL ERROR: f", "FORCED: x"}));
}

// At the default level a Status line prints. A class adds " in <class>" after the level word. A
// None line has no level word: only the class before the colon, or the bare text.
TEST_F(LoggerTest, LineFormatsByLevelAndClass) {
    log_enable();
    out.str("");
    log_message(LogLevel::Status, "Instance initialized.", "class CFPSControl");
    log_message(LogLevel::Error, "bad", "");
    log_message(LogLevel::None, "hello", "class CThing");
    log_message(LogLevel::None, "bare", "");
    EXPECT_EQ(lines(), (std::vector<std::string>{"STATUS in class CFPSControl: Instance initialized.", "ERROR: bad",
                                                 "class CThing: hello", "bare"}));
}

// The second log_enable writes nothing. Setting Warning reports the level as its number, 2, not
// its name.
TEST_F(LoggerTest, EnableTwiceWritesOnceAndLevelLineShowsNumberOnly) {
    log_enable();
    log_enable();
    log_set_level(LogLevel::Warning);
    EXPECT_EQ(lines(), (std::vector<std::string>{"FORCED: Logging enabled...", "FORCED: Logging level set to 2"}));
}

// The name comes from the object's dynamic type through a base reference, demangled and prefixed
// with "class ", even for a built-in type.
TEST_F(LoggerTest, ClassNameIsDemangledRuntimeType) {
    DerivedReporter d;
    const Reporter& base = d;
    EXPECT_EQ(log_class_name_of(base), "class (anonymous namespace)::DerivedReporter");
    EXPECT_EQ(log_class_name(typeid(int)), "class int");
}

// The expected file shows the old contents gone and no "Logging enabled" line, since file output
// began only with log_enable_file. Each later forced line records the call that wrote it.
TEST_F(LoggerTest, FileIsEmptiedOnlyByTheFirstOpen) {
    test_support::ScratchDir dir;
    std::string path = dir.write("game.log", "old contents\n");
    log_set_file_path(path);  // first open of the run: empties
    log_enable();
    log_enable_file();  // reopens for appending, does not empty again
    log_message(LogLevel::Error, "one", "");
    log_set_file_path(path);  // a later call appends
    log_message(LogLevel::Error, "two", "");
    EXPECT_EQ(dir.read("game.log"), "FORCED: File logging enabled, writing to " + path +
                                        "...\nERROR: one\nFORCED: Log file path set to " + path + ".\nERROR: two\n");
}

// 1000 lines of 200 repeated characters come from two threads. Each line must be whole and hold
// one writer's text only.
TEST_F(LoggerTest, LinesFromTwoThreadsNeverInterleave) {
    log_enable();
    out.str("");
    const std::string a(200, 'a'), b(200, 'b');
    auto writer = [](const std::string& text) {
        for (int i = 0; i < 500; ++i) log_message(LogLevel::Error, text, "class T");
    };
    std::thread t1(writer, a), t2(writer, b);
    t1.join();
    t2.join();
    auto all = lines();
    ASSERT_EQ(all.size(), 1000u);
    for (const auto& l : all) EXPECT_TRUE(l == "ERROR in class T: " + a || l == "ERROR in class T: " + b) << l;
}

// The second log_disable_console repeats the first and must change nothing. The line after it
// reaches the file but adds no console line.
TEST_F(LoggerTest, WithoutTheConsoleLinesGoToTheFileOnly) {
    test_support::ScratchDir dir;
    log_enable();
    log_set_file_path(dir.file("quiet.txt"));
    log_enable_file();
    log_disable_console();
    const std::size_t console_lines = lines().size();
    log_disable_console();
    log_message(LogLevel::Error, "after", "class X");
    EXPECT_EQ(lines().size(), console_lines);
    EXPECT_NE(dir.read("quiet.txt").find("after"), std::string::npos);
}

// Each line is "ERROR in class T: " (18 bytes), 40 x's and a newline, 59 bytes, so 500 lines would
// be 29,500 bytes. The file must end between 3000 and 4096 bytes.
TEST_F(LoggerTest, ACappedFileStopsJustBelowItsCap) {
    test_support::ScratchDir dir;
    log_set_file_limit(4096);
    log_set_file_path(dir.file("capped.log"));
    log_enable_file();
    log_enable();
    for (int i = 0; i < 500; ++i) log_message(LogLevel::Error, std::string(40, 'x'), "class T");
    EXPECT_TRUE(dir.read("capped.log").size() <= 4096u && dir.read("capped.log").size() > 3000u);
}

// A count comes once its window is over without another line, when its peer is forgotten, at exit.
TEST_F(LoggerTest, APeersFloodIsCutPerKindAndCountedOnceItsWindowIsOverWithoutAnotherLine) {
    // Trace from the expected counts: at time 100 each of the two peers prints three of its 20
    // errors, and the warning, a kind of its own, prints too. That makes 7 lines by 1099, with no
    // count yet since the window began at 100. At 1100 the counts come: 6 printed and 34 counted.
    log_set_limits({3, 32, 0, 1000}), log_enable(), test_now = 100, out.str("");
    for (int i = 0; i < 40; ++i)
        log_peer_message(i % 2 ? "1.2.3.4:5" : "6.7.8.9:10", LogLevel::Error, "Bad record " + std::to_string(i), "");
    log_peer_message("1.2.3.4:5", LogLevel::Warning, "Odd", "");  // a kind of its own
    test_now = 1099, log_write_due_counts();
    EXPECT_EQ(lines().size(), 3u + 3 + 1);
    test_now = 1100, log_write_due_counts();
    EXPECT_EQ(test_support::printed_and_counted(out.str(), {"ERROR: Bad record"}), std::make_pair(6ul, 34ul));
    // These five errors start a new window at 1100: three print and two are counted, 9 and 36 in
    // all, written when the peer is forgotten.
    for (int i = 0; i < 5; ++i) log_peer_message("1.2.3.4:5", LogLevel::Error, "Bad record 9", "");
    log_forget_peer("1.2.3.4:5");
    EXPECT_EQ(test_support::printed_and_counted(out.str(), {"ERROR: Bad record"}), std::make_pair(9ul, 36ul));
    const auto flood = [] {
        for (int i = 0; i < 40; ++i) log_peer_message("1.2.3.4:5", LogLevel::Warning, "Odd", "");
    };
    // The death test matches the child's standard error, so output is moved there. Of 40 more
    // warnings three print, and the other 37 must be counted with the peer's address when the
    // child exits.
    EXPECT_EXIT((log_set_output_for_tests(&std::cerr), flood(), std::exit(0)), testing::ExitedWithCode(0),
                "[^0-9]37[^0-9].*1\\.2\\.3\\.4:5");
}

// A flood is cut to its window's budget on standard output and in the file alike and counted when
// the window ends; lines print again after it. The program's own warnings have a window of their
// own; errors and printed lines always go out.
TEST_F(LoggerTest, AFloodIsBoundedPerWindowOnStandardOutputAndInTheFileApartFromTheProgramsOwnLines) {
    test_support::ScratchDir dir;
    // Two windows, at 100 and 1100, each get 500 warnings from 500 different peers. Some, but not
    // all, of them print. The program's own warning, the error and the plain printed line still
    // come out last on standard output and in the file.
    log_set_limits({10, 32, 4096, 1000, 4096});
    log_set_file_path(dir.file("flood.log"));
    log_enable_file();
    log_enable();
    const std::string flood(40, 'x'), always(60, 'y'), own = "own " + std::string(50, 'z');
    // The second window shows lines print again once the first window's count has been written.
    for (int64_t window : {100, 1100}) {
        test_now = window, out.str("");
        for (int i = 0; i < 500; ++i) log_peer_message(std::to_string(i), LogLevel::Warning, flood, "");
        log_message(LogLevel::Warning, own, "");
        log_message(LogLevel::Error, always, "");
        print_console_line(always);
        test_now = window + 999, log_write_due_counts();  // not over yet
        const std::string file = dir.read("flood.log");
        const std::vector<std::string> all = lines();
        const auto printed = std::count(all.begin(), all.end(), "WARNING: " + flood);
        ASSERT_TRUE(printed > 0 && printed < 500 && all.end()[-3] == "WARNING: " + own &&
                    all.end()[-2] == "ERROR: " + always && all.back() == always);
        ASSERT_TRUE(file.ends_with("WARNING: " + own + "\nERROR: " + always + "\n")) << file;
        test_now = window + 1000, log_write_due_counts();
        // The count is searched as " N " with N being 500 minus the lines printed, e.g. 490 if ten
        // printed. In the file the search starts where the window's lines ended.
        EXPECT_NE(lines().back().find(" " + std::to_string(500 - printed) + " "), std::string::npos);
        EXPECT_NE(dir.read("flood.log").find(" " + std::to_string(500 - printed) + " ", file.size()),
                  std::string::npos);
    }
    // Two windows' output plus their counts stays below three times 4096 bytes.
    EXPECT_LT(dir.read("flood.log").size(), 3 * 4096u);
}

// A flood of connection lines from one address is that address's: another address's line prints.
// From many, it is counted over all; a connection that stayed is counted apart and prints.
TEST_F(LoggerTest, ConnectionLinesAreLimitedPerAddressThenOverAllAndAStayedOnesLinePrints) {
    log_set_limits({10, 4, 0, 1000}), log_enable(), test_now = 100, out.str("");
    const auto line = [](int n) { return "New client (" + std::to_string(n) + ") connected"; };
    int shown = 0;
    for (int i = 0; i < 50; ++i) shown += print_peer_line("1.1.1.1", line(i));
    EXPECT_EQ(shown, 4);
    EXPECT_TRUE(print_peer_line("2.2.2.2", line(50)));
    for (int i = 0; i < 50; ++i) shown += print_peer_line(std::to_string(i), line(i));
    EXPECT_EQ(shown, 4 * 4 - 1);  // 2.2.2.2's too
    EXPECT_FALSE(print_peer_line("3.3.3.3", line(51)));
    EXPECT_TRUE(print_stayed_peer_line("3.3.3.3", line(51)));
    test_now = 1100, log_write_due_counts();
    EXPECT_EQ(test_support::printed_and_counted(out.str(), {"New client"}), std::make_pair(4ul * 4 + 1, 46ul + 39 + 1));
}
