// The task loop: every photograph from its file to its written output, in list order.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/cli.h"
#include "cli/tasks.h"
#include "morvil_core/model_session.h"
#include "os/error.h"
#include "runtime/runtime.h"

namespace tarnex::morvil_core {

/// What every task of a run shares besides the model session.
struct TaskSettings {
  cli::BackgroundColor background;
  std::uint8_t jpeg_quality;
};

/// Processes the tasks one after another; the first error ends the loop and is
/// returned unchanged. Outputs written before it stay.
platform_v618::Result<void> run_tasks(const ModelSession& session, std::vector<cli::ProcessingTask> tasks,
                                      const TaskSettings& settings, platform_v618::runtime::BlockingPool& pool);

/// Turns one task into its written output.
platform_v618::Result<void> process_task(const ModelSession& session, const cli::ProcessingTask& task,
                                         const TaskSettings& settings, platform_v618::runtime::BlockingPool& pool);

}  // namespace tarnex::morvil_core
