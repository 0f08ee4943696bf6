// Parsing and applying the log level filter text.
#include "logger/level_filter.h"

#include <algorithm>
#include <optional>

namespace platform_v618::logger {

namespace {

// Removes spaces, tabs, newlines and carriage returns from both ends only, so inner spaces stay: "
// tarnex = debug " gives "tarnex = debug".
std::string_view trim(std::string_view s) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // Only ASCII letters are folded, so "INFO" matches "info", but bytes outside A..Z must
           // be equal as they are.
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

std::optional<LevelFilter::Threshold> parse_threshold(std::string_view word) {
  // Each level word maps to the enum's value, Error 1 up to Trace 5, so a higher threshold lets
  // more verbose records pass.
  constexpr std::pair<std::string_view, Level> kWords[] = {
      {"error", Level::Error}, {"warn", Level::Warn},   {"info", Level::Info},
      {"debug", Level::Debug}, {"trace", Level::Trace},
  };
  // "off" gives threshold 0, which no level can reach, because the lowest level, Error, is 1.
  if (iequals(word, "off")) return LevelFilter::Threshold{0};
  for (const auto& [name, level] : kWords) {
    if (iequals(word, name)) return static_cast<LevelFilter::Threshold>(level);
  }
  return std::nullopt;
}

}  // namespace

LevelFilter::LevelFilter(Threshold default_threshold,
                         std::vector<std::pair<std::string, Threshold>> modules)
    : default_(default_threshold), modules_(std::move(modules)) {
  // Longest names come first, so the first prefix match in `passes` is the longest one. The sort
  // is stable, so among names of equal length, and so for a duplicate name, the entry given first
  // decides.
  std::stable_sort(modules_.begin(), modules_.end(), [](const auto& a, const auto& b) {
    return a.first.size() > b.first.size();
  });
}

bool LevelFilter::passes(Level level, std::string_view target) const {
  const auto severity = static_cast<Threshold>(level);
  for (const auto& [module, threshold] : modules_) {
    // This is a plain prefix test. Under kLogSpec, target "platform_v618::logger" matches
    // "platform_v618" (threshold 4): Debug passes and Trace fails.
    if (target.starts_with(module)) return severity <= threshold;
  }
  // No module matched. With the default "info" (3), Info passes and Debug does not.
  return severity <= default_;
}

Result<LevelFilter> parse_log_spec(std::string_view spec) {
  // An empty or all-comma spec keeps 0, so nothing passes.
  LevelFilter::Threshold default_threshold = 0;
  std::vector<std::pair<std::string, LevelFilter::Threshold>> modules;
  std::vector<std::string_view> failed;

  while (!spec.empty()) {
    const std::size_t comma = spec.find(',');
    const std::string_view part = trim(spec.substr(0, comma));
    // After the last part, npos empties `spec` and ends the loop.
    spec = comma == std::string_view::npos ? std::string_view{} : spec.substr(comma + 1);
    // Empty parts, as in "info,,x" or after a trailing comma, are skipped and are not errors.
    if (part.empty()) continue;

    const std::size_t eq = part.find('=');
    if (eq == std::string_view::npos) {
      if (auto threshold = parse_threshold(part)) {
        // A later bare level overrides an earlier one, so "warn, info" sets Info.
        default_threshold = *threshold;
      } else {
        // Any bare word that is not a level word, including a misspelt level, becomes a module
        // name that lets every level through.
        modules.emplace_back(std::string(part), static_cast<LevelFilter::Threshold>(Level::Trace));
      }
      continue;
    }
    // Only the first '=' splits, so "a=b=c" gives the level "b=c", which fails.
    const std::string_view module = trim(part.substr(0, eq));
    const std::string_view level = trim(part.substr(eq + 1));
    const auto threshold = parse_threshold(level);
    if (module.empty() || !threshold) {
      // The failing part is kept trimmed as it was written. Parsing goes on so that the error can
      // name every bad part.
      failed.push_back(part);
      continue;
    }
    modules.emplace_back(std::string(module), *threshold);
  }

  if (!failed.empty()) {
    std::string message = "Failed to parse log level filter: ";
    for (std::size_t i = 0; i < failed.size(); ++i) {
      if (i > 0) message += ", ";
      message.append(failed[i]);
    }
    // "info, x=loud, =debug" fails with "Failed to parse log level filter: x=loud, =debug"; no
    // filter is returned then.
    return std::unexpected(Error(std::move(message)));
  }
  return LevelFilter(default_threshold, std::move(modules));
}

}  // namespace platform_v618::logger
