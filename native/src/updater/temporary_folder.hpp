#pragma once
#include <filesystem>

namespace velloscape::updater {

// The user's temporary folder: TMPDIR, else /tmp on Linux; GetTempPathW on Windows.
std::filesystem::path temporary_folder();

}  // namespace velloscape::updater
