#pragma once
// The desktop shortcut: a launcher file "Mewrix.desktop" in the user's desktop
// folder that starts the running executable, with the program's icon installed
// in the user's icon folder.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/tray.h"
#include "util/result.h"

namespace mewrix::tray {

inline constexpr const char* kShortcutFailed = "Failed to create desktop shortcut";

// One argument of an Exec line: double-quoted with `"`, `` ` ``, `$` and `\`
// escaped, `%` doubled, then with the string escape of the file format applied
// (every `\` doubled). None for a text a launcher file cannot carry (control
// characters, text that is not UTF-8).
Result<std::string> desktop_exec_argument(std::string_view arg);

// A plain string value of the file format: `\` doubled; none for control
// characters or text that is not UTF-8.
Result<std::string> desktop_string_value(std::string_view text);

// The launcher file's text for the executable and the icon file.
Result<std::string> desktop_entry_text(const std::filesystem::path& exe, const std::filesystem::path& icon);

// Installs `icon_png` as the program's icon under the data folder and writes the
// launcher into the desktop folder (created when missing), mode 0755, then asks
// the desktop to trust it (best effort). The launcher's full path, or an error
// text beginning with kShortcutFailed.
Result<std::string> create_desktop_shortcut(platform::DesktopFolders& folders, const std::filesystem::path& exe,
                                            std::string_view icon_png);

}  // namespace mewrix::tray
