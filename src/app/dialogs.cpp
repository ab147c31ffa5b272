#include "app/dialogs.h"

#include "tray/i18n.h"
#include "util/utf8.h"

namespace mewrix::app {

DialogText localized_dialog_text(std::string_view locale, std::string_view kind,
                                 const std::optional<std::string>& detail) {
  // Any code but these four shows the Simplified Chinese texts.
  std::string_view loc = "zh-CN";
  for (std::string_view known : {"zh-TW", "ja-JP", "ko-KR", "en-US"})
    if (locale == known) loc = known;
  const std::string key = "dialog." + std::string(kind);
  DialogText out{tray::i18n_text(loc, key + "_title"), tray::i18n_text(loc, key + "_text")};
  if (detail) {
    std::string d = utf8::trim_copy(*detail);
    if (!d.empty()) out.text += "\n\n(" + d + ")";
  }
  return out;
}

void show_error_dialog(platform::Dialogs& dialogs, const std::string& title, const std::string& text, bool error) {
  dialogs.show_message(title, text, error);
}

}  // namespace mewrix::app
