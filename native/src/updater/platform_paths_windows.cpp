/*
 * Finds the Windows temporary folder through GetTempPathW, with a fixed fallback path.
 */
#include "updater/temporary_folder.hpp"

#include <windows.h>

namespace velloscape::updater {

std::filesystem::path temporary_folder() {
  wchar_t buffer[MAX_PATH + 2];
  DWORD length = ::GetTempPathW(static_cast<DWORD>(std::size(buffer)), buffer);
  // Zero means the call failed, and a length above the buffer means the path did not fit.
  if (length == 0 || length > std::size(buffer)) return std::filesystem::path(L"C:\\Windows\\Temp\\");
  return std::filesystem::path(std::wstring(buffer, length));
}

}  // namespace velloscape::updater
