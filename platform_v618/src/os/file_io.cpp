// POSIX file I/O with errno-based error texts.
#include "os/file_io.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <string>
#include <string_view>
#include <utility>

namespace platform_v618::os {
namespace {

// Closes a descriptor on every path out of a function.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.release();
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

Result<void> write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_os_error());
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// Follows symbolic links to the file that a write should replace; a dangling
// link gives the path it names, so the write creates that file.
Result<std::filesystem::path> resolve_links(std::filesystem::path path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return std::unexpected(last_os_error());
    target.resize(static_cast<std::size_t>(n));
    std::filesystem::path next(target);
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return std::unexpected(os_error(ELOOP));
}

bool utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::string temporary_name(const std::string& name) {
  std::uint64_t noise;
  if (::getrandom(&noise, sizeof noise, 0) != static_cast<ssize_t>(sizeof noise)) {
    // Uniqueness comes from O_EXCL; the noise only makes collisions rare.
    static std::atomic<std::uint64_t> counter{0};
    noise = (counter.fetch_add(1) + 1) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(::getpid());
  }
  return detail::temporary_name<char>(name, NAME_MAX, noise, &utf8_continuation);
}

struct Temporary {
  Fd fd{-1};
  std::string path;
  int err = 0;  // why none could be made
};

// A new temporary file beside `target`. `mode` goes through the umask as for
// any created file.
Temporary create_temporary(const std::filesystem::path& target, mode_t mode) {
  const std::filesystem::path dir = target.parent_path();
  const std::string name = target.filename().string();
  Temporary t;
  for (int attempt = 0; attempt < 100; ++attempt) {
    t.path = ((dir.empty() ? std::filesystem::path(".") : dir) / temporary_name(name)).string();
    t.fd = Fd(::open(t.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode));
    if (t.fd.get() >= 0) return t;
    t.err = errno;
    if (t.err != EEXIST) break;
  }
  return t;
}

// The whole buffer into an open existing file, which ends where the buffer does.
Result<void> write_in_place(Fd& file, std::span<const std::uint8_t> bytes) {
  if (auto w = write_all(file.get(), bytes); !w) return w;
  if (::ftruncate(file.get(), static_cast<off_t>(bytes.size())) != 0) return std::unexpected(last_os_error());
  if (::fsync(file.get()) != 0) return std::unexpected(last_os_error());
  if (::close(file.release()) != 0) return std::unexpected(last_os_error());
  return {};
}

// How replacing ended. `unlike_target`: the replacement could not be given
// what the target has, and nothing was changed; `result` holds why.
struct Replacement {
  Result<void> result;
  bool unlike_target = false;
};

// Failures that say this process may not do it, rather than that it cannot.
bool not_permitted(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// A temporary file made like `old` (when there is one), filled, synced and
// renamed over `target`.
Replacement replace(const std::filesystem::path& target, const struct stat* old,
                    std::span<const std::uint8_t> bytes) {
  // A new file gets what a plain create gives it; a replacement starts private
  // and takes the old file's bits once its owner is settled.
  Temporary made = create_temporary(target, old ? 0600 : 0666);
  if (made.fd.get() < 0) return {std::unexpected(os_error(made.err)), not_permitted(made.err)};
  Fd& fd = made.fd;
  const std::string& tmp = made.path;
  auto fail = [&](Error e, bool unlike = false) -> Replacement {
    ::close(fd.release());
    ::unlink(tmp.c_str());
    return {std::unexpected(std::move(e)), unlike};
  };

  if (old) {
    struct stat mine;
    if (::fstat(fd.get(), &mine) != 0) return fail(last_os_error());
    if (mine.st_uid != old->st_uid || mine.st_gid != old->st_gid) {
      if (::fchown(fd.get(), old->st_uid, old->st_gid) != 0) {
        // EINVAL: an id this namespace cannot map.
        const int err = errno;
        return fail(os_error(err), err == EPERM || err == EINVAL);
      }
    }
    // After the owner: a change of owner clears the set-id bits.
    if (::fchmod(fd.get(), old->st_mode & 07777) != 0) return fail(last_os_error());
  }
  if (auto w = write_all(fd.get(), bytes); !w) return fail(w.error());
  // The data must be on disk before the name points at it.
  if (::fsync(fd.get()) != 0) return fail(last_os_error());
  if (::close(fd.release()) != 0) {
    const Error e = last_os_error();
    ::unlink(tmp.c_str());
    return {std::unexpected(e)};
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    const Error e = last_os_error();
    ::unlink(tmp.c_str());
    return {std::unexpected(e)};
  }
  return {{}};
}

}  // namespace

Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(last_os_error());
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(last_os_error());
  if (S_ISDIR(st.st_mode)) return std::unexpected(os_error(EISDIR));
  // The size from fstat is a hint: read until the end, growing as needed.
  std::vector<std::uint8_t> bytes(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 1 << 16);
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t n = ::read(fd.get(), bytes.data() + used, bytes.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_os_error());
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  bytes.resize(used);
  return bytes;
}

Result<void> create_dir_all(const std::filesystem::path& path) {
  if (path.empty()) return {};
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  int err = errno;
  if (err == ENOENT && path.has_relative_path() && path.parent_path() != path) {
    if (auto parent = create_dir_all(path.parent_path()); !parent) return parent;
    if (::mkdir(path.c_str(), 0777) == 0) return {};
    err = errno;
  }
  // Someone else's folder of that name, made just now or long ago, will do.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
  return std::unexpected(os_error(err));
}

Result<void> write_file_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  auto target = resolve_links(path);
  if (!target) return std::unexpected(target.error());

  detail::WriteTarget facts;
  Fd file(-1);
  struct stat st {};
  const bool found = ::stat(target->c_str(), &st) == 0;
  if (found && S_ISDIR(st.st_mode)) {
    facts.exists = true;
    facts.refusal = os_error(EISDIR);
  } else if (found && S_ISREG(st.st_mode)) {
    facts.exists = true;
    // The open a truncating write would make, so the kernel judges it as it
    // would judge truncation: ids, capabilities, ACLs, read-only mounts.
    file = Fd(::open(target->c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
      facts.refusal = last_os_error();
    } else if (::fstat(file.get(), &st) != 0) {
      return std::unexpected(last_os_error());
    }
    facts.links = st.st_nlink;
  }
  // Anything else at the path (a pipe, a device) is replaced, keeping its bits.

  auto way = detail::choose_write_way(facts);
  if (!way) return std::unexpected(way.error());
  if (*way == detail::WriteWay::in_place) return write_in_place(file, bytes);

  Replacement replaced = replace(*target, found ? &st : nullptr, bytes);
  if (replaced.unlike_target && detail::may_write_in_place_instead(facts)) {
    return write_in_place(file, bytes);
  }
  return replaced.result;
}

}  // namespace platform_v618::os
