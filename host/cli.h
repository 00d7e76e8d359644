// The command line for support staff and scripts: "--invoke NAME [JSON-ARGS]" runs one bridge
// command without a window and prints JSON lines; "--help" lists the options.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace norvale {

class CommandDispatcher;

// Handles the options in `args` (without the program name). Answers the process's exit code
// when an option was handled, nullopt when there was none (the window is to be opened).
std::optional<int> handle_command_line(const std::vector<std::string>& args,
                                       CommandDispatcher& dispatcher, std::ostream& out,
                                       std::ostream& err);

// The text of "--help".
std::string usage_text();

}  // namespace norvale
