// Lexical path rules of both platforms over byte strings, and the native wrappers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/utf8.h"

namespace platform_v618::os {

/// Which platform's component rules apply. Both are available everywhere so the
/// Windows rules can be tested on any host.
enum class PathRules : std::uint8_t {
  Posix,    ///< "/" separates; no prefixes
  Windows,  ///< "\" and "/" separate; drive letters, UNC and verbatim prefixes
};

/// The rules of the platform the program runs on.
#ifdef _WIN32
inline constexpr PathRules kNativeRules = PathRules::Windows;
#else
inline constexpr PathRules kNativeRules = PathRules::Posix;
#endif

/// The separator a rule set writes when it joins: "/" or "\".
constexpr char main_separator(PathRules rules) {
  return rules == PathRules::Windows ? '\\' : '/';
}

enum class ComponentKind : std::uint8_t {
  Prefix,     ///< Windows only: C:, \\server\share, \\?\..., \\.\device
  RootDir,    ///< the root separator; on Windows also implied by a UNC or device prefix
  CurDir,     ///< "." at the start of a relative path (anywhere under a verbatim prefix)
  ParentDir,  ///< ".."
  Normal,     ///< any other name
};

/// One component: its kind and its bytes [begin, end) in the path. An implied
/// root is empty, at the end of its prefix.
struct Component {
  ComponentKind kind;
  std::size_t begin;
  std::size_t end;

  friend bool operator==(const Component&, const Component&) = default;
};

/// Splits `path` into components: runs of separators count as one, a trailing
/// separator is ignored and so is "." except as the first component of a
/// relative path.
std::vector<Component> components(std::string_view path, PathRules rules);

/// The last component when it is a normal name; none for "", ".", "..", a root,
/// a drive or another prefix.
std::optional<std::string_view> file_name(std::string_view path, PathRules rules);

/// A file name split at its last dot. A name without a dot, or whose only dot is
/// its first character (".profile"), has no extension; "a." has the empty one.
struct NameParts {
  std::string_view stem;
  std::optional<std::string_view> extension;
};
NameParts split_name(std::string_view name);

/// The stem and extension of the path's file name; none without a file name.
std::optional<std::string_view> stem(std::string_view path, PathRules rules);
std::optional<std::string_view> extension(std::string_view path, PathRules rules);

/// The path without its last component: empty for a bare name; none when the path
/// is empty or ends in a root or prefix.
std::optional<std::string_view> parent(std::string_view path, PathRules rules);

/// `folder` followed by `name`, with the main separator between them unless
/// `folder` is empty, already ends in a separator or is a bare drive ("C:").
std::string join(std::string_view folder, std::string_view name, PathRules rules);

/// The path up to the end of its file name's stem, ".", `ext`. Whatever extension
/// the name had is dropped. A path without a file name comes back unchanged.
std::string path_with_extension(std::string_view path, std::string_view ext, PathRules rules);

/// The path's parent joined with `name` (see `join`); a path without a file name
/// is joined as it stands.
std::string path_with_file_name(std::string_view path, std::string_view name, PathRules rules);

/// Component-wise equality without touching the file system. Under the Windows
/// rules drive letters match in either case; everything else matches exactly.
bool lexically_equal(std::string_view a, std::string_view b, PathRules rules);

/// The text form of path bytes (`native_to_text`): each ill-formed piece, on
/// Windows each unpaired surrogate, replaced by U+FFFD. `is_valid_utf8` comes
/// with "os/utf8.h".
std::string to_text(std::string_view bytes);

// Native wrappers. The program's paths are std::filesystem::path; the rules
// above see them as their bytes: a POSIX path's own, a Windows path's UTF-16
// as WTF-8, so that every name comes back exactly.

std::optional<std::filesystem::path> file_name(const std::filesystem::path& path);
std::optional<std::filesystem::path> stem(const std::filesystem::path& path);
std::optional<std::filesystem::path> extension(const std::filesystem::path& path);
std::optional<std::filesystem::path> parent(const std::filesystem::path& path);
std::filesystem::path join(const std::filesystem::path& folder, const std::filesystem::path& name);
std::filesystem::path path_with_extension(const std::filesystem::path& path, std::string_view ext);
std::filesystem::path path_with_file_name(const std::filesystem::path& path,
                                          const std::filesystem::path& name);
bool lexically_equal(const std::filesystem::path& a, const std::filesystem::path& b);

/// The path's text form: `to_text` of its bytes.
std::string path_text(const std::filesystem::path& path);

/// The bytes the rules above work on: a POSIX path's own, a Windows path's
/// UTF-16 as WTF-8.
std::string path_bytes(const std::filesystem::path& path);

/// The path whose `path_bytes` are `bytes`: the one way to make a path from an
/// argument or from the rules' results. (std::filesystem::path's own conversion
/// from a narrow string goes through the ANSI code page on Windows.)
std::filesystem::path path_from_bytes(std::string_view bytes);

/// The form error texts show: the text form, no quotes, no escapes.
std::string display(const std::filesystem::path& path);

}  // namespace platform_v618::os
