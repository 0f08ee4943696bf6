// The final report of a run that ended with an error.
#include <string_view>

#include <fmt/format.h>

#include "bin/tarnex/app.h"
#include "os/fd.h"

namespace tarnex::app {
namespace {

using platform_v618::Error;
using platform_v618::Result;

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

void write_all(int fd, std::string_view text) {
  // A failed write changes nothing about the run.
  (void)platform_v618::os::write_fd(fd, text);
}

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
  write_all(platform_v618::os::fd_of(err), report);
  return 1;
}

}  // namespace tarnex::app
