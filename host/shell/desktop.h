// The window mode of the executable: the start-up sequence on the GTK + WebKitGTK shell.
// Only the desktop executable links its definition (host/shell/gtk/).
#pragma once

namespace norvale {

class CommandDispatcher;

struct DesktopOptions {
  // Lets WebKitWebDriver drive the main window ("--automation").
  bool automation = false;
};

// Runs the host until its window closes and ends the process with the exit code.
[[noreturn]] void run_desktop(const DesktopOptions& options, CommandDispatcher& dispatcher);

}  // namespace norvale
