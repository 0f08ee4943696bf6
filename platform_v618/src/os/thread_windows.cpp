// Threads with a chosen stack size on Windows.
#include <windows.h>

#include <new>

#include "os/thread.h"

namespace platform_v618::os::detail {

namespace {

static_assert(sizeof(HANDLE) <= sizeof(std::uintptr_t));

struct Start {
  void (*entry)(void*);
  void* arg;
};

DWORD WINAPI trampoline(LPVOID raw) {
  const Start start = *static_cast<Start*>(raw);
  delete static_cast<Start*>(raw);
  start.entry(start.arg);
  return 0;
}

int windows_start(NativeThread* out, std::size_t stack_size, void (*entry)(void*), void* arg) {
  // The size reserves address space; pages are committed as the stack grows.
  // Below one allocation granule the system would take its default instead.
  constexpr std::size_t kMinimum = 64 * 1024;
  const std::size_t size = stack_size == 0 ? 0 : (stack_size < kMinimum ? kMinimum : stack_size);
  Start* start = new (std::nothrow) Start{entry, arg};
  if (start == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
  const HANDLE thread = ::CreateThread(nullptr, size, &trampoline, start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) {
    const DWORD err = ::GetLastError();
    delete start;
    return err != 0 ? static_cast<int>(err) : ERROR_NOT_ENOUGH_MEMORY;
  }
  out->handle = reinterpret_cast<std::uintptr_t>(thread);
  return 0;
}

int windows_join(NativeThread native) {
  const HANDLE thread = reinterpret_cast<HANDLE>(native.handle);
  int err = 0;
  if (::WaitForSingleObject(thread, INFINITE) == WAIT_FAILED) err = static_cast<int>(::GetLastError());
  ::CloseHandle(thread);
  return err;
}

}  // namespace

ThreadSys native_thread_sys() { return ThreadSys{&windows_start, &windows_join}; }

}  // namespace platform_v618::os::detail
