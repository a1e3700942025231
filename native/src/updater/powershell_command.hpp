#pragma once
// The PowerShell command texts that start an installer elevated. Pure text, so
// that they are checked on every platform.
#include <string>
#include <vector>

namespace velloscape::updater {

// The text with every character PowerShell reads as a single quote written
// twice: the apostrophe and the typographic single quotation marks U+2018,
// U+2019, U+201A and U+201B (UTF-8 in and out). The result stands between single
// quotes as one literal PowerShell string.
std::string quote_powershell_single(const std::string& text);

// "Start-Process '<path>' -Verb RunAs"
std::string elevated_start_command(const std::string& installer);

// "Start-Process 'msiexec' -ArgumentList '/i','<path>','/passive','/norestart' -Verb RunAs"
std::string windows_installer_command(const std::string& installer);

// The arguments of "powershell" for a command text: -WindowStyle Hidden -Command <text>.
std::vector<std::string> powershell_arguments(const std::string& command);

// Whether the installer text ends with the suffix (".exe", ".msi"), compared
// exactly: capital letters do not match.
bool has_suffix(const std::string& installer, const std::string& suffix);

}  // namespace velloscape::updater
