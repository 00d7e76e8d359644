// norvale-dashboard: the desktop host. "--invoke" and "--help" are handled without a window.
#include <iostream>
#include <string>
#include <vector>

#include "host/cli.h"
#include "host/commands.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  norvale::CommandDispatcher dispatcher;
  if (auto code = norvale::handle_command_line(args, dispatcher, std::cout, std::cerr)) {
    return *code;
  }
  std::cerr << "[窗口] 本版本未包含桌面窗口；请用 --invoke 运行命令（--help 查看用法）\n";
  return 1;
}
