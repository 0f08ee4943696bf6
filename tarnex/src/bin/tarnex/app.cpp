// Program start and the main sequence of a run.
#include "bin/tarnex/app.h"

#include <optional>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "cli/tasks.h"
#include "logger/log.h"
#include "logger/logger.h"
#include "morvil_core/model_session.h"
#include "morvil_core/pipeline.h"
#include "os/fd.h"

namespace tarnex::app {
namespace {

using platform_v618::Error;
using platform_v618::Result;
namespace logger = platform_v618::logger;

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

Result<void> async_main(int argc, char** argv, platform_v618::runtime::Runtime& runtime) {
  // Declared in reverse order of release: tasks, session, logger, options.
  const cli::Cli options = cli::parse_command_line(argc, argv);

  auto handle = logger::init_logger(kCompanyName, kApplicationName);
  if (!handle) return std::unexpected(std::move(handle.error()));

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

  auto built = morvil_core::build_session();
  if (!built) return std::unexpected(std::move(built.error()));
  session.emplace(std::move(*built));

  return morvil_core::run_tasks(*session, std::move(*tasks), {options.background, options.jpeg_quality},
                                runtime.blocking());
}

int main(int argc, char** argv) {
  auto runtime = platform_v618::runtime::Runtime::build();
  if (!runtime) {
    write_all(platform_v618::os::kStderrFd, "Failed building the Runtime: " + runtime.error().message + "\n");
    return 101;
  }
  const Result<void> outcome = async_main(argc, argv, **runtime);
  (*runtime)->shutdown();
  return report_main_result(outcome);
}

}  // namespace tarnex::app
