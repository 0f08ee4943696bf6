// Whole-file reads, folder creation and whole-file writes that keep what
// protects the file they write.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "os/error.h"

namespace platform_v618::os {

/// The whole content of `path`; errors carry the system's text, not the path.
Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path);

/// Creates `path` and every missing parent; an existing folder is no error,
/// and the empty path (the current folder) needs nothing.
Result<void> create_dir_all(const std::filesystem::path& path);

/// Writes `bytes` as the whole content of `path`. Normally a temporary file in
/// the same folder, given the target's permission bits, owner and group, is
/// synced and renamed over the target, so a failure leaves the old file whole.
/// A target the process may not write is refused with the system's error and
/// left untouched. Where a rename would change what the target is (a second
/// hard link, an owner or group that cannot be given, a folder where no
/// temporary file can be made) the existing file is written in place. A
/// symbolic link keeps pointing at the file it names, which is the one written.
Result<void> write_file_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

namespace detail {

/// How a whole-file write reaches its target.
enum class WriteWay {
  replace,   ///< temporary file, then rename over the target
  in_place,  ///< open the existing file, write, truncate, sync
};

/// What a write learns about its target before touching anything.
struct WriteTarget {
  bool exists = false;
  /// Why opening the existing target for writing fails, if it does.
  std::optional<Error> refusal;
  /// Names of the existing file.
  std::uint64_t links = 1;
};

/// The rule shared by every platform: refuse what may not be written, write in
/// place what a rename would split, replace the rest.
inline Result<WriteWay> choose_write_way(const WriteTarget& target) {
  if (!target.exists) return WriteWay::replace;
  if (target.refusal) return std::unexpected(*target.refusal);
  return target.links > 1 ? WriteWay::in_place : WriteWay::replace;
}

/// Once replacing is under way and the replacement cannot be made like the
/// target (no temporary file allowed in the folder, owner or group not given),
/// an existing, writable target is written in place; a new one has no other way.
inline bool may_write_in_place_instead(const WriteTarget& target) {
  return target.exists && !target.refusal;
}

/// "." + `name` + ".tarnex-" + six characters from `noise`: hidden, with an
/// extension no photograph has. The name is cut, never before a unit for which
/// `continues` holds (inside a character), so the whole fits in `name_max` units
/// wherever the name itself does.
template <class Char>
std::basic_string<Char> temporary_name(std::basic_string_view<Char> name, std::size_t name_max,
                                       std::uint64_t noise, bool (*continues)(Char)) {
  static constexpr Char kInfix[] = {'.', 't', 'a', 'r', 'n', 'e', 'x', '-'};
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr std::size_t kRandom = 6;
  std::size_t cut = std::min(name.size(), name_max - 1 - std::size(kInfix) - kRandom);
  while (cut > 0 && cut < name.size() && continues(name[cut])) --cut;
  std::basic_string<Char> out(1, Char('.'));
  out.append(name.substr(0, cut)).append(std::begin(kInfix), std::end(kInfix));
  for (std::size_t i = 0; i < kRandom; ++i, noise /= kAlphabet.size()) out += Char(kAlphabet[noise % kAlphabet.size()]);
  return out;
}

}  // namespace detail

}  // namespace platform_v618::os
