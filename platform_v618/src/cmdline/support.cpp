// The value store, the stock value parsers, suggestions and terminal handling.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "cmdline/cmdline.h"
#include "os/fd.h"
#include "os/path.h"
#include "os/system.h"
#include "os/utf8.h"

namespace platform_v618::cmdline {

void Matches::insert(std::string_view id, std::any value, ValueSource source) {
  values_.insert_or_assign(std::string(id), Entry{std::move(value), source});
}

bool Matches::contains(std::string_view id) const { return values_.find(id) != values_.end(); }

std::optional<ValueSource> Matches::source(std::string_view id) const {
  auto it = values_.find(id);
  if (it == values_.end()) return std::nullopt;
  return it->second.source;
}

void Matches::type_mismatch(std::string_view id) {
  std::fprintf(stderr, "cmdline: value of '%.*s' read with the wrong type\n",
               static_cast<int>(id.size()), id.data());
  std::abort();
}

std::expected<std::any, ValueError> path_value(const Arg&, std::string_view raw) {
  // Exactly as typed: any bytes on POSIX, any UTF-16 (as WTF-8) on Windows.
  return std::any(os::path_from_bytes(raw));
}

std::expected<std::any, ValueError> flag_value(const Arg&, std::string_view raw) {
  if (raw == "true") return std::any(true);
  if (raw == "false") return std::any(false);
  return std::unexpected(ValueError::validation("value was not a boolean"));
}

Similarity jaro_similarity(std::string_view a_text, std::string_view b_text) {
  const std::u32string a = os::to_code_points(a_text);
  const std::u32string b = os::to_code_points(b_text);
  if (a.empty() && b.empty()) return {1, 1};
  if (a.empty() || b.empty()) return {0, 1};
  std::size_t range = std::max(a.size(), b.size()) / 2;
  range = range > 0 ? range - 1 : 0;

  std::vector<bool> a_flags(a.size()), b_flags(b.size());
  std::size_t matches = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::size_t lo = i > range ? i - range : 0;
    const std::size_t hi = std::min(b.size(), i + range + 1);
    for (std::size_t j = lo; j < hi; ++j) {
      if (!b_flags[j] && a[i] == b[j]) {
        a_flags[i] = b_flags[j] = true;
        ++matches;
        break;
      }
    }
  }
  if (matches == 0) return {0, 1};
  std::size_t transpositions = 0;
  std::size_t j = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!a_flags[i]) continue;
    while (!b_flags[j]) ++j;
    if (a[i] != b[j]) ++transpositions;
    ++j;
  }
  transpositions /= 2;
  // (m/|a| + m/|b| + (m - t)/m) / 3 over the common denominator 3 |a| |b| m.
  const std::uint64_t m = matches, la = a.size(), lb = b.size();
  return {m * m * lb + m * m * la + (m - transpositions) * la * lb, 3 * la * lb * m};
}

std::strong_ordering operator<=>(const Similarity& x, const Similarity& y) {
  // Cross products of two 64-bit numbers need 128 bits.
  __extension__ typedef unsigned __int128 Wide;
  return Wide{x.numerator} * y.denominator <=> Wide{y.numerator} * x.denominator;
}

std::optional<std::string> best_suggestion(std::string_view typed,
                                           std::span<const std::string_view> candidates) {
  constexpr Similarity kThreshold{7, 10};
  std::optional<std::string> best;
  Similarity best_score = kThreshold;
  for (std::string_view candidate : candidates) {
    const Similarity score = jaro_similarity(typed, candidate);
    // ">=" against an earlier winner: of equals, the last one wins.
    if (score > kThreshold && (!best || score >= best_score)) {
      best = std::string(candidate);
      best_score = score;
    }
  }
  return best;
}

Terminals detect_terminals() {
  return styled_terminals({os::is_terminal(os::kStdoutFd), os::is_terminal(os::kStderrFd)},
                          os::detail::real_console_sys());
}

Terminals styled_terminals(Terminals terminals, const os::detail::ConsoleSys& sys) {
  if (!terminals.out && !terminals.err) return terminals;
  // A console that keeps its processing off would show the sequences as text.
  if (!os::terminal_shows_colours(sys)) return {};
  return terminals;
}

bool use_styles(bool is_terminal) {
  const auto env = [](const char* name) { return os::env_var(name); };
  if (auto no_color = env("NO_COLOR"); no_color && !no_color->empty()) return false;
  if (auto force = env("CLICOLOR_FORCE"); force && !force->empty() && *force != "0") return true;
  if (auto clicolor = env("CLICOLOR"); clicolor && *clicolor == "0") return false;
  if (auto term = env("TERM"); term && *term == "dumb") return false;
  return is_terminal;
}

void exit_with(const Exit& exit) {
  std::FILE* stream = exit.stream == Stream::out ? stdout : stderr;
  (void)std::fflush(stream);
  // In one write: a console then gets whole characters. The exit code stands
  // whether or not the text could be written.
  (void)os::write_fd(os::fd_of(stream), exit.text);
  std::exit(exit.exit_code);
}

}  // namespace platform_v618::cmdline
