// Program start and the main sequence of a run.
#include "bin/tarnex/app.h"

#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "cli/tasks.h"
#include "logger/log.h"
#include "logger/logger.h"
#include "morvil_core/model_session.h"
#include "morvil_core/pipeline.h"
#include "os/fd.h"
#include "os/process.h"
#include "runtime/fault.h"
#include "runtime/own_stack.h"

namespace tarnex::app {
namespace {

using platform_v618::Error;
using platform_v618::Result;
namespace logger = platform_v618::logger;
namespace runtime = platform_v618::runtime;

// The main thread's usual stack, for all that ONNX Runtime does besides.
constexpr std::size_t kSessionBaseStack = std::size_t{8} << 20;
// Measured: about 250 bytes of stack per byte of the command line; twice that.
constexpr std::size_t kSessionStackPerByte = 512;

// ONNX Runtime walks the process's command line recursively while it builds
// the session: 120 KB would need some 30 MB of stack.
std::size_t session_stack_size(std::span<const std::string> args) {
  // The command line as the system holds it: each argument and its zero.
  std::size_t bytes = 0;
  for (const std::string& arg : args) bytes += arg.size() + 1;
  return kSessionBaseStack + kSessionStackPerByte * bytes;
}

int run(std::span<const std::string> args) {
  auto built = runtime::Runtime::build();
  if (!built) {
    write_all(platform_v618::os::kStderrFd, "Failed building the Runtime: " + built.error().message + "\n");
    return runtime::kInternalFaultExitCode;
  }
  const Result<void> outcome = async_main(args, **built);
  (*built)->shutdown();
  return report_main_result(outcome);
}

}  // namespace

void wait_for_enter() {
  write_all(platform_v618::os::kStdoutFd, "\nPress Enter to exit...\n");
  // One line, or the end of input; a read error ends the wait the same way.
  char c;
  for (;;) {
    const auto n = platform_v618::os::read_fd(platform_v618::os::kStdinFd, {&c, 1});
    if (!n || *n == 0 || c == '\n') return;
  }
}

Result<void> async_main(std::span<const std::string> args, platform_v618::runtime::Runtime& runtime) {
  // Declared in reverse order of release: tasks, session, logger, options.
  const cli::Cli options = cli::parse_command_line(args);

  auto handle = logger::init_logger(kCompanyName, kApplicationName);
  if (!handle) return std::unexpected(std::move(handle.error()));

  // A fault on another thread ends the process without unwinding this one.
  const platform_v618::runtime::ReleaseOnFault release_logger([&handle] { handle->shut_down(); });

  TARNEX_LOG_INFO("tarnex", "Tarnex started.");

  if (options.show_system_info) {
    auto folder = logger::log_folder_path(kCompanyName, kApplicationName);
    if (!folder) return std::unexpected(std::move(folder.error()));
    TARNEX_LOG_INFO("tarnex", "Log folder", {"log_path", logger::debug_path(*folder)});
    wait_for_enter();
    return {};
  }

  std::optional<morvil_core::ModelSession> session;
  auto tasks = cli::build_tasks(options, runtime.blocking());
  if (!tasks) return std::unexpected(std::move(tasks.error()));

  auto built = platform_v618::runtime::run_with_stack(session_stack_size(args),
                                                      [] { return morvil_core::build_session(); });
  if (!built) return std::unexpected(std::move(built.error()));
  session.emplace(std::move(*built));

  return morvil_core::run_tasks(*session, std::move(*tasks), {options.background, options.jpeg_quality},
                                runtime.blocking());
}

int main(std::span<const std::string> args) {
  runtime::install_fault_handler();
  // A reader that has gone makes writes fail; the exit code stays the run's.
  platform_v618::os::ignore_broken_pipe();
  try {
    return run(args);
  } catch (...) {
    // Unwinding has released the logger and shut the runtime down.
    runtime::report_fault(std::current_exception());
    return runtime::kInternalFaultExitCode;
  }
}

}  // namespace tarnex::app
