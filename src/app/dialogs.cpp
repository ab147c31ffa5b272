#include "app/dialogs.h"

#include "util/utf8.h"

namespace mewrix::app {

namespace {

struct Row {
  const char* locale;
  const char* kind;
  const char* title;
  const char* text;
};

const Row kRows[] = {
    {"en-US", "startup_error", "Mewrix Failed to Start",
     "Mewrix failed to initialize its window or WebView2 runtime."},
    {"en-US", "lock_busy", "Mewrix Restart Handoff Timed Out",
     "The previous Mewrix instance is still holding the single-instance lock, so the new instance could not take "
     "over.\nPlease fully quit Mewrix and launch it again."},
    {"en-US", "handoff_timeout", "Mewrix Admin Restart Failed",
     "The elevated Mewrix instance did not finish starting, so the current instance was kept running.\nTo run as "
     "administrator, fully quit Mewrix first and then choose \"Run as administrator\"."},
    {"zh-CN", "startup_error", "Mewrix 启动失败", "Mewrix 初始化窗口或 WebView2 时发生错误。"},
    {"zh-CN", "lock_busy", "Mewrix 重启交接超时",
     "旧的 Mewrix 实例尚未完全退出并释放单实例锁，新实例未能接管。\n请先完全退出旧实例后重新启动。"},
    {"zh-CN", "handoff_timeout", "Mewrix 管理员重启未完成",
     "新的管理员实例未能顺利启动，已为你保留当前运行中的 Mewrix。\n如需管理员权限，请先完全退出 "
     "Mewrix，再右键选择「以管理员身份运行」。"},
    {"zh-TW", "startup_error", "Mewrix 啟動失敗", "Mewrix 初始化視窗或 WebView2 時發生錯誤。"},
    {"zh-TW", "lock_busy", "Mewrix 重新啟動交接逾時",
     "舊的 Mewrix 實例仍佔用單實例鎖，新的實例無法接管並已取消啟動。\n請先完全退出原本的 Mewrix 後再試一次。"},
    {"zh-TW", "handoff_timeout", "Mewrix 無法切換為管理員模式",
     "新的管理員實例未能順利啟動，已保留目前執行中的 Mewrix。\n如需管理員權限，請先完全退出 "
     "Mewrix，再右鍵以管理員身分執行。"},
    {"ja-JP", "startup_error", "Mewrix の起動に失敗", "ウィンドウまたは WebView2 の初期化中にエラーが発生しました。"},
    {"ja-JP", "lock_busy", "Mewrix 再起動の引き継ぎがタイムアウト",
     "以前の Mewrix がまだ終了していないため、新しいインスタンスを起動できませんでした。\n一度終了してから再度起動"
     "してください。"},
    {"ja-JP", "handoff_timeout", "Mewrix 管理者モードへの切り替えに失敗",
     "管理者権限の新しいインスタンスが起動しなかったため、現在の Mewrix を維持しました。\n完全に終了してから右クリッ"
     "クで「管理者として実行」をお試しください。"},
    {"ko-KR", "startup_error", "Mewrix 시작 실패", "창 또는 WebView2 초기화 중 오류가 발생했습니다."},
    {"ko-KR", "lock_busy", "Mewrix 재시작 인수 시간 초과",
     "이전 Mewrix 인스턴스가 아직 종료되지 않아 새 인스턴스를 시작하지 못했습니다.\n기존 Mewrix을 완전히 종료한 뒤 "
     "다시 실행해 주세요."},
    {"ko-KR", "handoff_timeout", "Mewrix 관리자 모드 전환 실패",
     "새 관리자 인스턴스가 정상적으로 시작되지 않아 현재 Mewrix을 계속 유지했습니다.\n완전히 종료한 뒤 마우스 오른쪽 "
     "버튼으로 '관리자 권한으로 실행'을 시도해 주세요."},
};

}  // namespace

DialogText localized_dialog_text(std::string_view locale, std::string_view kind,
                                 const std::optional<std::string>& detail) {
  std::string_view loc = "zh-CN";
  for (std::string_view known : {"zh-TW", "ja-JP", "ko-KR", "en-US"})
    if (locale == known) loc = known;
  DialogText out;
  for (const auto& r : kRows)
    if (loc == r.locale && kind == r.kind) out = {r.title, r.text};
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
