// Threads with a chosen stack size on POSIX.
#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "os/thread.h"

namespace platform_v618::os::detail {

namespace {

// The handle is carried in the uintptr_t field of NativeThread by memcpy, so pthread_t must fit in
// it; a wider pthread_t stops the build here instead of truncating handles.
static_assert(sizeof(pthread_t) <= sizeof(std::uintptr_t));

struct Start {
  void (*entry)(void*);
  void* arg;
};

// The Start is copied to this thread's stack and freed before `entry` runs, so the heap copy is
// released even when `entry` never returns; from a successful pthread_create on, the new thread
// alone owns it.
void* trampoline(void* raw) {
  const Start start = *static_cast<Start*>(raw);
  delete static_cast<Start*>(raw);
  start.entry(start.arg);
  return nullptr;
}

int posix_start(NativeThread* out, std::size_t stack_size, void (*entry)(void*), void* arg) {
  pthread_attr_t attr;
  if (const int err = pthread_attr_init(&attr); err != 0) return err;
  int err = 0;
  if (stack_size != 0) {
    // Whole pages, never below the system's minimum.
    constexpr std::size_t kGranule = 64 * 1024;
    const auto minimum = static_cast<std::size_t>(PTHREAD_STACK_MIN);
    std::size_t size = stack_size < minimum ? minimum : stack_size;
    // Rounds up to the next multiple of 64 KiB: a request of 100000 bytes gives (100000 + 65535) /
    // 65536 = 2 granules, so 131072 bytes.
    size = (size + kGranule - 1) / kGranule * kGranule;
    err = pthread_attr_setstacksize(&attr, size);
  }
  Start* start = err == 0 ? new (std::nothrow) Start{entry, arg} : nullptr;
  if (err == 0 && start == nullptr) err = ENOMEM;
  pthread_t thread{};
  if (err == 0) {
    err = pthread_create(&thread, &attr, &trampoline, start);
    // A failed pthread_create never ran the trampoline, so the Start is still owned here and must
    // be freed here.
    if (err != 0) delete start;
  }
  pthread_attr_destroy(&attr);
  // `out` is written only on success; on any error the caller's handle is left as it was.
  if (err == 0) std::memcpy(&out->handle, &thread, sizeof thread);
  return err;
}

int posix_join(NativeThread native) {
  pthread_t thread;
  std::memcpy(&thread, &native.handle, sizeof thread);
  return pthread_join(thread, nullptr);
}

}  // namespace

ThreadSys native_thread_sys() { return ThreadSys{&posix_start, &posix_join}; }

}  // namespace platform_v618::os::detail
