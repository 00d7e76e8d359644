#include "host/shell/desktop.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "host/address_file.h"
#include "host/commands.h"
#include "host/platform/paths.h"
#include "host/shell/gtk/gtk_shell.h"
#include "host/startup.h"

namespace norvale {

void run_desktop(const DesktopOptions& options, CommandDispatcher& dispatcher) {
  GtkShellOptions shell_options;
  shell_options.application_id = kAppIdentifier;
  shell_options.automation = options.automation;
  shell_options.data_folder = (local_folder() / "webview").string();
  shell_options.console_to_stdout = env_var("NORVALE_WEBVIEW_CONSOLE").value_or("") == "1";

  auto* shell = new GtkShell(shell_options);  // lives until the process ends
  const int code = run_host(*shell, dispatcher, StartupServices::real(), std::cout, std::cerr);
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  // Closing the window ends the process at once: background commands, agent runs and the
  // loopback service end with it.
  std::_Exit(code);
}

}  // namespace norvale
