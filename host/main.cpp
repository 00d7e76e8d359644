// norvale-dashboard: the desktop host. Without options it opens the main window; "--invoke"
// and "--help" are handled without a window; "--automation" opens the window so that
// WebKitWebDriver can drive it.
#include <iostream>
#include <string>
#include <vector>

#include "host/cli.h"
#include "host/commands.h"
#ifdef NORVALE_WITH_DESKTOP
#include "host/shell/desktop.h"
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool automation = false;
  if (!args.empty() && args[0] == "--automation") {
    automation = true;
    args.erase(args.begin());
  }
  norvale::CommandDispatcher dispatcher;
  if (auto code = norvale::handle_command_line(args, dispatcher, std::cout, std::cerr)) {
    return *code;
  }
#ifdef NORVALE_WITH_DESKTOP
  norvale::DesktopOptions options;
  options.automation = automation;
  norvale::run_desktop(options, dispatcher);
#else
  (void)automation;
  std::cerr << "[窗口] 本版本未包含桌面窗口；请用 --invoke 运行命令（--help 查看用法）\n";
  return 1;
#endif
}
