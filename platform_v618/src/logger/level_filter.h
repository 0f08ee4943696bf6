// The log level filter: a default level and module filters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "logger/log.h"
#include "os/error.h"

namespace platform_v618::logger {

/// The program's log level filter text.
inline constexpr std::string_view kLogSpec = "info, platform_v618=debug, tarnex=debug";

/// Decides which records pass: the longest module name that is a plain prefix
/// of the target decides, else the default level.
class LevelFilter {
 public:
  /// The most verbose level that passes; 0 lets nothing pass ("off").
  using Threshold = std::uint8_t;

  LevelFilter() = default;
  LevelFilter(Threshold default_threshold,
              std::vector<std::pair<std::string, Threshold>> modules);

  bool passes(Level level, std::string_view target) const;

 private:
  Threshold default_ = 0;
  // Sorted by name length, longest first.
  std::vector<std::pair<std::string, Threshold>> modules_;
};

/// Parses "level, module=level, ...": parts separated by commas, spaces
/// around them ignored; a bare level word sets the default, a bare module name
/// lets everything of that module pass. Level words (off, error, warn, info,
/// debug, trace) in any letter case. Fails with the parse error naming
/// the parts that failed.
Result<LevelFilter> parse_log_spec(std::string_view spec);

}  // namespace platform_v618::logger
