// The console steps shared by both platforms; the calls behind them are each platform's.
#include "os/fd.h"

#include <algorithm>

#include "os/utf8.h"

namespace platform_v618::os {

// Returns kNoConsole straight away when open_output gives null, so close is never called on a null
// console. Otherwise the outcome stays kFailed unless get_mode succeeds and the bit is either
// already set or set_mode accepts it.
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
  // Reached on every outcome once the console has been opened.
  sys.close(console);
  return outcome;
}

bool terminal_shows_colours(const detail::ConsoleSys& sys) {
  // kNoConsole, kAlreadyOn and kSwitchedOn all count as showing colours, so a system without a
  // console yields true.
  return enable_virtual_terminal(sys) != VirtualTerminal::kFailed;
}

namespace detail {

bool write_stream(void* stream, std::string_view text, const StreamSys& sys) noexcept {
  if (!sys.is_console(stream)) {
    while (!text.empty()) {
      // Capped at 2^30 bytes so each count fits the 32-bit parameter.
      const auto chunk = static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), 1u << 30));
      std::uint32_t written = 0;
      // A write that takes nothing counts as a failure, so the loop cannot spin without progress.
      if (!sys.write_bytes(stream, text.data(), chunk, &written) || written == 0) return false;
      text.remove_prefix(std::min<std::size_t>(written, text.size()));
    }
    return true;
  }
  // Small pieces: older consoles refuse a single write much beyond 64 KiB.
  char16_t units[4096];
  while (!text.empty()) {
    // Fills at most 4096 UTF-16 units. produced says how many were filled; consumed says how many
    // UTF-8 bytes they came from.
    const Utf16Prefix piece = utf16_prefix_from_utf8(text, units);
    std::span<const char16_t> left(units, piece.produced);
    while (!left.empty()) {
      std::uint32_t written = 0;
      if (!sys.write_console(stream, left.data(), static_cast<std::uint32_t>(left.size()), &written) ||
          written == 0) {
        return false;
      }
      // A partial console write resends only the units that were not taken.
      left = left.subspan(std::min<std::size_t>(written, left.size()));
    }
    // The UTF-8 bytes are dropped only after every unit converted from them has been written.
    text.remove_prefix(piece.consumed);
  }
  return true;
}

}  // namespace detail

}  // namespace platform_v618::os
