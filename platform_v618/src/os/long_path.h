// The form in which a Windows path reaches the Win32 file calls: long paths as
// "\\?\" paths, everything else as given. Pure, so it is tested on any host.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

namespace platform_v618::os::detail {

/// Paths of this many UTF-16 units or more, as given or in full, reach the file
/// calls in their "\\?\" form. A plain path must fit MAX_PATH (260 units with
/// the terminating NUL) for the file calls, and CreateDirectoryW allows only
/// MAX_PATH - 12 with the NUL; one threshold below both keeps every call within
/// its limit, even when the temporary name of an output write adds to its path.
inline constexpr std::size_t kLongPathUnits = 248;

/// Whether the path takes part in the system's own parsing no further: verbatim
/// ("\\?\"), device ("\\.\") and object-manager ("\??\") paths.
template <class Char>
bool is_device_form(std::basic_string_view<Char> path) {
  if (path.size() < 4 || path[0] != Char('\\') || path[3] != Char('\\')) return false;
  const Char b = path[1], c = path[2];
  return (b == Char('\\') && (c == Char('?') || c == Char('.'))) || (b == Char('?') && c == Char('?'));
}

/// Whether a path of `given` units as given and `full` units from the root
/// needs the "\\?\" form. The full form is what the system measures; a path
/// longer as given ("a\..\..\b") goes the same way, which costs nothing.
constexpr bool needs_verbatim_form(std::size_t given, std::size_t full) {
  return given >= kLongPathUnits || full >= kLongPathUnits;
}

/// The "\\?\" form of a full path as GetFullPathNameW gives it ("C:\a" or
/// "\\server\share\a", backslashes only): "\\?\C:\a", "\\?\UNC\server\share\a".
template <class Char>
std::basic_string<Char> verbatim_form(std::basic_string_view<Char> full) {
  static constexpr Char kVerbatim[] = {'\\', '\\', '?', '\\'};
  static constexpr Char kUnc[] = {'U', 'N', 'C', '\\'};
  std::basic_string<Char> out(std::begin(kVerbatim), std::end(kVerbatim));
  if (full.size() >= 2 && full[0] == Char('\\') && full[1] == Char('\\')) {
    out.append(std::begin(kUnc), std::end(kUnc)).append(full.substr(2));
  } else {
    out.append(full);
  }
  return out;
}

/// The path as a user would type it for a "\\?\" one of a drive or a share, the
/// inverse of `verbatim_form`: "\\?\C:\a" as "C:\a", "\\?\UNC\server\share\a" as
/// "\\server\share\a". Other paths ("\\?\Volume{...}\a" among them) as given.
template <class Char>
std::basic_string<Char> plain_form(std::basic_string_view<Char> path) {
  static constexpr Char kVerbatimUnc[] = {'\\', '\\', '?', '\\', 'U', 'N', 'C', '\\'};
  const std::basic_string_view<Char> verbatim_unc(kVerbatimUnc, std::size(kVerbatimUnc));
  const auto verbatim = verbatim_unc.substr(0, 4);
  const auto is_letter = [](Char c) { return (c >= Char('a') && c <= Char('z')) || (c >= Char('A') && c <= Char('Z')); };
  if (path.starts_with(verbatim_unc)) {
    return std::basic_string<Char>(2, Char('\\')).append(path.substr(verbatim_unc.size()));
  }
  if (path.starts_with(verbatim) && path.size() >= 6 && is_letter(path[4]) && path[5] == Char(':')) {
    return std::basic_string<Char>(path.substr(4));
  }
  return std::basic_string<Char>(path);
}

/// What a Win32 file call receives for the path `given`, whose full form
/// (GetFullPathNameW: from the root, "." and ".." resolved, "/" made "\") is
/// `full`, empty when the system could not resolve it. A "\\?\" path is taken
/// literally, so only the full form may be prefixed. Short paths, paths the
/// system did not resolve and paths already in a device form, as given or in
/// full ("//./COM1", a name like "NUL"), pass unchanged.
template <class Char>
std::basic_string<Char> call_form(std::basic_string_view<Char> given, std::basic_string_view<Char> full) {
  if (full.empty() || is_device_form(given) || is_device_form(full) ||
      !needs_verbatim_form(given.size(), full.size())) {
    return std::basic_string<Char>(given);
  }
  return verbatim_form(full);
}

}  // namespace platform_v618::os::detail
