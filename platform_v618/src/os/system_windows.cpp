// Processors, environment and local time on Windows.
#include <windows.h>

#include <psapi.h>

#include <string>

#include "os/system.h"
#include "os/win_text.h"

namespace platform_v618::os {

unsigned processor_count() {
  SYSTEM_INFO info{};
  ::GetSystemInfo(&info);
  // The system's processor count, not narrowed by any affinity mask or quota.
  return static_cast<unsigned>(info.dwNumberOfProcessors);
}

std::optional<std::string> env_var(const char* name) {
  const std::wstring wide_name = detail::widen(name);
  std::wstring value(64, L'\0');
  // A value that fits yields its length without the NUL; a value that doesn't yields the size it
  // needs with the NUL. A 100-character value first gets 101 from the 64-wide buffer; the retry at
  // 101 returns 100, which fits.
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    // 0 means either an unset variable or an empty value; clearing the last error beforehand lets
    // ERROR_ENVVAR_NOT_FOUND tell the two apart.
    if (n == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < value.size()) {
      value.resize(n);
      return detail::narrow(value);
    }
    value.resize(n);  // n counts the terminating NUL here
  }
}

void set_env_var(const char* name, std::optional<std::string_view> value) {
  const std::wstring wide_name = detail::widen(name);
  if (value) {
    ::SetEnvironmentVariableW(wide_name.c_str(), detail::widen(*value).c_str());
  } else {
    ::SetEnvironmentVariableW(wide_name.c_str(), nullptr);
  }
}

unsigned process_id() { return static_cast<unsigned>(::GetCurrentProcessId()); }

std::uint64_t peak_resident_bytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  // A failed query reports 0 bytes.
  if (!::K32GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.PeakWorkingSetSize;
}

std::optional<CivilTime> local_civil_time(std::int64_t unix_seconds) {
  // 100-ns ticks since 1601-01-01.
  constexpr std::int64_t kEpochOffset = 11644473600LL;
  // Inputs outside the accepted range return none before any tick arithmetic.
  if (unix_seconds < -kEpochOffset || unix_seconds > 910692730085LL) return std::nullopt;
  // Seconds shifted onto the FILETIME origin, then times 10^7 for 100-ns ticks: Unix time 0
  // becomes 116444736000000000 ticks.
  const std::uint64_t ticks = static_cast<std::uint64_t>(unix_seconds + kEpochOffset) * 10000000ULL;
  FILETIME utc_ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc{}, local{};
  // A null time zone means the system's current one.
  if (!::FileTimeToSystemTime(&utc_ft, &utc) || !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
    return std::nullopt;
  }
  FILETIME local_ft{};
  if (!::SystemTimeToFileTime(&local, &local_ft)) return std::nullopt;
  // The local time read back as ticks; its difference from the UTC ticks over 10^7 is the offset,
  // so a zone one hour ahead differs by 36000000000 ticks and gives 3600.
  const std::uint64_t local_ticks = (static_cast<std::uint64_t>(local_ft.dwHighDateTime) << 32) | local_ft.dwLowDateTime;
  CivilTime c;
  c.year = local.wYear;
  c.month = local.wMonth;
  c.day = local.wDay;
  c.hour = local.wHour;
  c.minute = local.wMinute;
  c.second = local.wSecond;
  c.utc_offset_seconds = static_cast<std::int32_t>(
      (static_cast<std::int64_t>(local_ticks) - static_cast<std::int64_t>(ticks)) / 10000000LL);
  return c;
}

}  // namespace platform_v618::os
