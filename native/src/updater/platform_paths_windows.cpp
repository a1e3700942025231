#include "updater/launch_installer.hpp"
#include "updater/temporary_folder.hpp"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace velloscape::updater {

std::filesystem::path temporary_folder() {
  wchar_t buffer[MAX_PATH + 2];
  DWORD length = ::GetTempPathW(static_cast<DWORD>(std::size(buffer)), buffer);
  if (length == 0 || length > std::size(buffer)) return std::filesystem::path(L"C:\\Windows\\Temp\\");
  return std::filesystem::path(std::wstring(buffer, length));
}

std::string installer_text(const std::filesystem::path& target) {
  // Unpaired surrogates become U+FFFD, as the conversion below does by default.
  const std::wstring& wide = target.native();
  int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
  return text;
}

}  // namespace velloscape::updater
