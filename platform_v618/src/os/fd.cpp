// The console step shared by both platforms; the calls behind it are each platform's.
#include "os/fd.h"

namespace platform_v618::os {

VirtualTerminal enable_virtual_terminal(const detail::ConsoleSys& sys) {
  void* console = sys.open_output();
  if (console == nullptr) return VirtualTerminal::kNoConsole;
  VirtualTerminal outcome = VirtualTerminal::kFailed;
  std::uint32_t mode = 0;
  if (sys.get_mode(console, &mode)) {
    if ((mode & kVirtualTerminalProcessing) != 0) {
      outcome = VirtualTerminal::kAlreadyOn;
    } else if (sys.set_mode(console, mode | kVirtualTerminalProcessing)) {
      outcome = VirtualTerminal::kSwitchedOn;
    }
  }
  sys.close(console);
  return outcome;
}

}  // namespace platform_v618::os
