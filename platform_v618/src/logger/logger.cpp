// The process-wide logger: set-up, the facade's entry points, the handle.
#include "logger/logger.h"

#include "os/fd.h"
#include "os/file_io.h"
#include "os/fs_ops.h"

#include <shared_mutex>

#include "logger/format.h"
#include "logger/log.h"

namespace platform_v618::logger {

namespace fs = std::filesystem;

namespace detail {

// The installed logger. `enabled` and `write_record` reach it only through g_logger while holding
// g_lock.
struct Logger {
  // options.console is copied, not moved, before `file` is built from it. Members start in
  // declaration order, so both the console copy and the file writer get the same sink.
  Logger(LevelFilter f, FileSpec spec, LoggerOptions options)
      : filter(std::move(f)),
        console(options.console),
        file(std::move(spec), std::move(options.clock), options.console) {}

  void write(const Record& record) {
    // Standard error first, so a record reaches it whatever the file does.
    std::string line = console_line_format(record);
    // A sink takes one whole line per call, so the newline goes on before the single call.
    line.push_back('\n');
    console(line);
    file.write(record);
  }

  const LevelFilter filter;
  const Sink console;
  RotatingFileWriter file;
};

}  // namespace detail

namespace {

// Writers hold the lock shared for the whole record, so uninstalling waits
// for records in flight and none is written after it.
std::shared_mutex g_lock;
// Points at the Logger owned by the installed LoggerHandle. It is null while none is installed.
detail::Logger* g_logger = nullptr;

// The target of the logger's own records. Under kLogSpec it falls under "platform_v618=debug".
constexpr std::string_view kTarget = "platform_v618::logger";

}  // namespace

bool enabled(Level level, std::string_view target) {
  std::shared_lock lock(g_lock);
  return g_logger != nullptr && g_logger->filter.passes(level, target);
}

void write_record(Level level, std::string_view target, std::string_view module_path,
                  const char* file, std::uint32_t line, std::initializer_list<KeyValue> kvs,
                  std::string_view message) {
  // The check repeats `enabled`'s because the logger may have been uninstalled between the macro's
  // two calls.
  std::shared_lock lock(g_lock);
  if (g_logger == nullptr) return;
  // The record views the caller's key-values and message. They last only for this call.
  const Record record{level, target, module_path, file, line,
                      std::span<const KeyValue>(kvs.begin(), kvs.size()), message};
  // The shared lock is held through the write, so `shut_down`'s exclusive lock waits for this
  // record.
  g_logger->write(record);
}

LoggerHandle::LoggerHandle(std::unique_ptr<detail::Logger> logger) : logger_(std::move(logger)) {}

// A moved-from handle holds no logger, so its destructor's `shut_down` does nothing.
LoggerHandle::LoggerHandle(LoggerHandle&& other) noexcept = default;

LoggerHandle& LoggerHandle::operator=(LoggerHandle&& other) noexcept {
  if (this != &other) {
    // The handle's own logger is uninstalled and its file closed before it takes over the other's.
    shut_down();
    logger_ = std::move(other.logger_);
  }
  return *this;
}

LoggerHandle::~LoggerHandle() { shut_down(); }

void LoggerHandle::shut_down() noexcept {
  if (!logger_) return;
  {
    std::unique_lock lock(g_lock);
    // g_logger is cleared only if it still points at this handle's logger.
    if (g_logger == logger_.get()) g_logger = nullptr;
  }
  // Taking the exclusive lock waited for every writer in flight, and new writers find g_logger
  // null. So the file can be shut down outside the lock.
  logger_->file.shut_down();
  logger_.reset();
}

Result<fs::path> log_folder_path(std::string_view company, std::string_view application,
                                 const os::detail::EnvSys& sys) {
  // Empty names are rejected before the environment is read.
  if (company.empty() || application.empty()) {
    return std::unexpected(Error("Invalid app name or author"));
  }
  auto root = os::app_root_folder(company, application, sys);
  if (!root) return root;
  // On Linux with HOME=/home/u, company "Co" and application "App", the result is
  // /home/u/.local/state/Co/App/logs.
  return *root / "logs";
}

Result<LoggerHandle> start_logger(LevelFilter filter, FileSpec spec, LoggerOptions options) {
  // A failed query becomes an error, with the OS message as its cause. A non-folder gets its own
  // message.
  const auto is_folder = os::is_directory(spec.folder);
  if (!is_folder) {
    return std::unexpected(
        Error("Log cannot be written, e.g. because the configured output directory is not "
              "accessible",
              {is_folder.error().message}));
  }
  if (!*is_folder) {
    return std::unexpected(
        Error("Log file cannot be written because the specified path is not a directory"));
  }
  // The logger is built before the lock is taken. If another logger is installed, this one is
  // destroyed again on return.
  auto logger = std::make_unique<detail::Logger>(std::move(filter), std::move(spec),
                                                 std::move(options));
  {
    std::unique_lock lock(g_lock);
    // The logger already installed stays in place.
    if (g_logger != nullptr) return std::unexpected(Error("Logger initialization failed"));
    g_logger = logger.get();
  }
  return LoggerHandle(std::move(logger));
}

Result<LoggerHandle> init_logger(std::string_view company, std::string_view application,
                                 std::optional<std::string_view> discriminant) {
  return init_logger(company, application, discriminant, LoggerOptions{});
}

Result<LoggerHandle> init_logger(std::string_view company, std::string_view application,
                                 std::optional<std::string_view> discriminant,
                                 LoggerOptions options) {
  // options.sys must not be null; it is dereferenced here.
  auto folder = log_folder_path(company, application, *options.sys);
  if (!folder) return std::unexpected(folder.error());
  // The folder is created first, because `start_logger` requires an existing folder.
  if (auto created = os::create_dir_all(*folder); !created) return std::unexpected(created.error());
  auto filter = parse_log_spec(kLogSpec);
  if (!filter) return std::unexpected(filter.error());
  // A Windows console shows the colour sequences as text until told otherwise;
  // without a console, or when the switch fails, the lines go out unchanged.
  (void)os::enable_virtual_terminal(*options.console_sys);

  // The file base name is the application name as given, not passed through app_folder_name.
  // Discriminant "2" gives "App_2".
  FileSpec spec{*folder, std::string(application)};
  if (discriminant) {
    spec.basename += '_';
    spec.basename.append(*discriminant);
  }
  auto handle = start_logger(std::move(*filter), std::move(spec), std::move(options));
  if (!handle) return handle;

  // The record goes through the newly installed filter. Info passes for kTarget under kLogSpec.
  TARNEX_LOG_INFO(kTarget, "Started logging.", {"log_dir", debug_path(*folder)});
  return handle;
}

}  // namespace platform_v618::logger
