// brawl_bot: a headless client for tests and load tests; runs from the run folder.
#include <csignal>
#include <iostream>

#include "engine/core/logger.h"
#include "game/config/settings.h"
#include "tools/bot/headless_bot.h"

// Runs one headless client: parses its options, logs warnings only, loads the settings, then runs
// the bot and prints its summary. It exits with 2 on bad arguments, 1 when the bot fails to
// connect, and 0 otherwise.
int main(int argc, char** argv) {
    // A write to a socket the peer has closed then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    BotOptions options;
    if (!parse_bot_options(argc, argv, options)) {
        std::cout
            << "Usage: brawl_bot <server address> <port> <name> <host: true|false> <seed> <seconds> [<read every s>]"
            << std::endl;
        return 2;
    }
    log_set_level(LogLevel::Warning);
    log_enable();
    load_settings();

    HeadlessBot bot(options);
    if (!bot.run()) {
        const std::string cause = bot.connect_failure();
        // The failure cause is appended only when the bot reports one.
        std::cout << "Bot " << options.name << ": could not connect to " << options.server.toString() << ":"
                  << options.port << (cause.empty() ? "" : ": " + cause) << "." << std::endl;
        return 1;
    }
    std::cout << bot.summary() << std::endl;
    return 0;
}
