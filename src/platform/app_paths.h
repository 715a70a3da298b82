#pragma once
// Where the program keeps its own files between runs.

#include <filesystem>
#include <string_view>

namespace vexo::platform {

inline constexpr std::string_view kDefaultsFileName = "Vexo_settings.ini";
inline constexpr std::string_view kConfigDirName = "VexoEditor";

// The user's configuration directory of the program, made when missing. On Windows it lies in
// %APPDATA%; elsewhere it is $XDG_CONFIG_HOME/VexoEditor, or $HOME/.config/VexoEditor when
// XDG_CONFIG_HOME is unset, empty or not absolute. The path comes back even when the directory
// could not be made; writing there then fails like any other unwritable place.
std::filesystem::path userConfigDir();

// True when a file can be created in `dir`; found out by creating and removing one, because
// permission bits and the read-only attribute do not tell the whole story (ACLs, read-only
// mounts, the Windows program folders).
bool isWritableDirectory(const std::filesystem::path& dir);

// The defaults file. On Windows it sits beside the program, as it always has there, unless the
// program's directory is not writable (an installed copy under Program Files): then it goes to
// the user's configuration directory, so the user's defaults are not silently lost. Elsewhere
// the program's directory belongs to the system, and the file always lives in the user's
// configuration directory.
std::filesystem::path defaultsFilePath(const std::filesystem::path& programDir);

} // namespace vexo::platform
