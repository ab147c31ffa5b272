#pragma once
// The three error dialogs: start-up failure, failed take-over, failed elevated
// restart. Their titles and texts are the "dialog" section of the locale documents.
#include <optional>
#include <string>
#include <string_view>

#include "platform/dialogs.h"

namespace mewrix::app {

struct DialogText {
  std::string title;
  std::string text;
};

// `kind` is "startup_error", "lock_busy" or "handoff_timeout"; `locale` one of the
// five codes (anything else selects Simplified Chinese). A detail that is not blank
// after trimming is appended as "\n\n(detail)".
DialogText localized_dialog_text(std::string_view locale, std::string_view kind,
                                 const std::optional<std::string>& detail);

void show_error_dialog(platform::Dialogs& dialogs, const std::string& title, const std::string& text, bool error);

}  // namespace mewrix::app
