// Program start, the main sequence of a run and the final error report.
#include "bin/tarnex/app.h"

#include <unistd.h>

#include <optional>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "cli/cli.h"
#include "cli/tasks.h"
#include "logger/log.h"
#include "logger/logger.h"
#include "morvil_core/model_session.h"
#include "morvil_core/pipeline.h"

namespace tarnex::app {
namespace {

using platform_v618::Error;
using platform_v618::Result;
namespace logger = platform_v618::logger;

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) return;  // a failed write changes nothing about the run
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Appends `message` with every line after its first indented by `indent` spaces.
void append_indented(std::string& out, std::string_view message, std::size_t indent) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = message.find('\n', start);
    out.append(message.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) return;
    out.push_back('\n');
    out.append(indent, ' ');
    start = nl + 1;
  }
}

}  // namespace

std::string format_error_report(const Error& error) {
  std::string out = "Error: " + error.message;
  if (!error.causes.empty()) {
    out += "\n\nCaused by:";
    const bool numbered = error.causes.size() > 1;
    for (std::size_t i = 0; i < error.causes.size(); ++i) {
      out += '\n';
      out += numbered ? fmt::format("{:>5}: ", i) : std::string(4, ' ');
      append_indented(out, error.causes[i], numbered ? 7 : 4);
    }
  }
  out += '\n';
  return out;
}

int report_main_result(const Result<void>& outcome, std::FILE* err) {
  if (outcome) return 0;
  const std::string report = format_error_report(outcome.error());
  std::fflush(err);
  write_all(::fileno(err), report);
  return 1;
}

void wait_for_enter() {
  write_all(STDOUT_FILENO, "\nPress Enter to exit...\n");
  // One line, or the end of input; a read error ends the wait the same way.
  char c;
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') return;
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
    write_all(STDERR_FILENO, "Failed building the Runtime: " + runtime.error().message + "\n");
    return 101;
  }
  const Result<void> outcome = async_main(argc, argv, **runtime);
  (*runtime)->shutdown();
  return report_main_result(outcome);
}

}  // namespace tarnex::app
