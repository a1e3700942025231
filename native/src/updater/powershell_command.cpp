/*
 * Builds the PowerShell command texts that start an installer elevated, with the installer path
 * made into one single-quoted literal by quote_powershell_single.
 */
#include "updater/powershell_command.hpp"

#include <string_view>

namespace velloscape::updater {

std::string quote_powershell_single(const std::string& text) {
  // U+2018..U+201B are E2 80 98..9B in UTF-8.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An apostrophe is doubled, because PowerShell reads two single quotes inside a single-quoted
    // string as one.
    if (text[i] == '\'') {
      out += "''";
    } else if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xE2 &&
               static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               static_cast<unsigned char>(text[i + 2]) >= 0x98 && static_cast<unsigned char>(text[i + 2]) <= 0x9B) {
      // A typographic quote is three UTF-8 bytes, so those three bytes are written twice and i
      // skips the two trailing bytes.
      std::string_view mark(text.data() + i, 3);
      out += mark;
      out += mark;
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string elevated_start_command(const std::string& installer) {
  return "Start-Process '" + quote_powershell_single(installer) + "' -Verb RunAs";
}

// msiexec's /i, the path, /passive and /norestart each stand as a quoted item of their own in
// -ArgumentList.
std::string windows_installer_command(const std::string& installer) {
  return "Start-Process 'msiexec' -ArgumentList '/i','" + quote_powershell_single(installer) +
         "','/passive','/norestart' -Verb RunAs";
}

std::vector<std::string> powershell_arguments(const std::string& command) {
  return {"-WindowStyle", "Hidden", "-Command", command};
}

bool has_suffix(const std::string& installer, const std::string& suffix) {
  return installer.size() >= suffix.size() && installer.compare(installer.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace velloscape::updater
