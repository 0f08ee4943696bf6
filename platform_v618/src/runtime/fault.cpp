// Internal faults: the terminate handler, the report line and the exit.
#include "runtime/fault.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "os/process.h"

namespace platform_v618::runtime {

namespace {

std::mutex g_release_mutex;
std::function<void()>* g_release = nullptr;

constexpr std::string_view kPrefix = "Internal fault: ";

// Builds the line in a fixed buffer: the fault may be an exhausted heap.
void write_fault_line(std::string_view what) noexcept {
  char line[512];
  std::size_t n = kPrefix.copy(line, kPrefix.size());
  const std::size_t room = sizeof line - n - 1;
  for (char c : what.substr(0, room)) line[n++] = (c == '\n' || c == '\r') ? ' ' : c;
  line[n++] = '\n';
  os::write_stderr_raw(std::string_view(line, n));
}

// What the fault was; the text lives as long as `fault`.
std::string_view describe(const std::exception_ptr& fault) noexcept {
  if (!fault) return "std::terminate called without an exception";
  try {
    std::rethrow_exception(fault);
  } catch (const std::bad_alloc&) {
    return "memory allocation failed";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unknown exception";
}

[[noreturn]] void on_terminate() noexcept { fatal_exit(std::current_exception()); }

}  // namespace

void install_fault_handler() { std::set_terminate(&on_terminate); }

void report_fault(std::exception_ptr fault) noexcept { write_fault_line(describe(fault)); }

void fatal_exit(std::string_view what) noexcept {
  static std::atomic<bool> ending{false};
  thread_local bool faulting = false;
  if (!faulting) {
    faulting = true;
    if (ending.exchange(true)) {
      // Another thread is already ending the process.
      for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    std::lock_guard lock(g_release_mutex);
    if (g_release != nullptr) (*g_release)();
  }
  // A fault inside the release itself comes here again and skips it.
  write_fault_line(what);
  std::_Exit(kInternalFaultExitCode);
}

void fatal_exit(std::exception_ptr fault) noexcept { fatal_exit(describe(fault)); }

ReleaseOnFault::ReleaseOnFault(std::function<void()> release) : release_(std::move(release)) {
  std::lock_guard lock(g_release_mutex);
  previous_ = std::exchange(g_release, &release_);
}

ReleaseOnFault::~ReleaseOnFault() {
  std::lock_guard lock(g_release_mutex);
  g_release = previous_;
}

}  // namespace platform_v618::runtime
