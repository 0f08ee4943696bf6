// Operating-system error texts on Windows: FormatMessageW's text + " (os error N)".
#include <windows.h>

#include <string>

#include "os/error.h"
#include "os/win_text.h"

namespace platform_v618 {

Error os_error(int code) {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message(text != nullptr ? std::wstring_view(text, n) : std::wstring_view());
  if (text != nullptr) ::LocalFree(text);
  // The system's texts end with a line break.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.pop_back();
  }
  if (message.empty()) message = L"Unknown error";
  return Error(os::detail::narrow(message) + " (os error " + std::to_string(code) + ")");
}

Error last_os_error() { return os_error(static_cast<int>(::GetLastError())); }

}  // namespace platform_v618
