#include "input/consumer.h"

#include <algorithm>
#include <cstdlib>

#include "input/flags.h"

namespace mewrix::input {

KeyPress track_key_down(KeyTable& table, std::uint32_t vk) {
  if (vk >= kKeyTableSize) return KeyPress::First;
  if (table.test(vk)) return KeyPress::Repeat;
  table.set(vk);
  return KeyPress::First;
}

bool is_alt_vk(std::uint32_t vk) { return vk == 18 || vk == 164 || vk == 165; }

ScreenMetricsCache init_input_thread_state(std::int64_t now_ms) {
  ScreenMetricsCache c;
  c.refreshed_at_ms = now_ms - 10'000;
  return c;
}

InputConsumer::InputConsumer(platform::Shell& shell, platform::Desktop& desktop, platform::Clock& clock,
                             InputFlags& flags, InputRelay relay)
    : shell_(shell), desktop_(desktop), clock_(clock), flags_(flags), relay_(std::move(relay)) {
  auto now = clock_.now_ms();
  last_move_at_ = now - 1000;
  last_poll_at_ = now;
  metrics_ = init_input_thread_state(now);
}

void InputConsumer::on_event(const HookEvent& event) {
  if (flags_.hooks_paused.load()) {
    release_everything();
    return;
  }
  handle(event);
}

void InputConsumer::on_timeout() {
  if (flags_.hooks_paused.load()) {
    release_everything();
    return;
  }
  poll_check();
}

std::optional<std::int64_t> InputConsumer::wait_ms() const {
  if (keys_.any() || left_ || right_ || middle_) return kPollPeriodMs;
  return std::nullopt;
}

std::int64_t InputConsumer::poll_due_in_ms() const {
  if (!wait_ms()) return -1;
  return std::max<std::int64_t>(0, last_poll_at_ + kPollPeriodMs - clock_.now_ms());
}

void InputConsumer::handle(const HookEvent& e) {
  switch (e.kind) {
    case HookKind::KeyDown: {
      if (is_alt_vk(e.vk)) flags_.alt_held.store(true, std::memory_order_relaxed);
      if (e.vk < kKeyTableSize) up_at_last_poll_.reset(e.vk);
      // A resting privacy guard looks at the focus once this key woke it.
      (void)flags_.privacy_checks.await(privacy_check_wait_ms);
      if (flags_.privacy_active.load()) {
        // The pages learn that something was typed, never which key.
        if (track_key_down(keys_, e.vk) == KeyPress::First) emit(InputEvent::privacy_typing());
        return;
      }
      bool repeat = track_key_down(keys_, e.vk) == KeyPress::Repeat;
      emit(InputEvent::key_down(e.vk, e.scan, repeat));
      break;
    }
    case HookKind::KeyUp: {
      if (is_alt_vk(e.vk)) flags_.alt_held.store(false, std::memory_order_relaxed);
      if (e.vk < kKeyTableSize) up_at_last_poll_.reset(e.vk);
      if (flags_.privacy_active.load()) {
        if (e.vk < kKeyTableSize) keys_.reset(e.vk);
        return;
      }
      if (e.vk < kKeyTableSize) {
        if (!keys_.test(e.vk)) break;
        keys_.reset(e.vk);
      }
      emit(InputEvent::key_up(e.vk, e.scan));
      break;
    }
    case HookKind::MouseDown:
    case HookKind::MouseUp: {
      bool down = e.kind == HookKind::MouseDown;
      std::string_view b = e.button;
      if (b == "left") left_ = down;
      else if (b == "right") right_ = down;
      else if (b == "middle") middle_ = down;
      emit(down ? InputEvent::mouse_down(e.button) : InputEvent::mouse_up(e.button));
      break;
    }
    case HookKind::MouseWheel:
      emit(InputEvent::wheel(e.delta));
      break;
    case HookKind::MouseMove: {
      if (moved_ && std::abs(std::int64_t(e.x) - last_x_) < 2 && std::abs(std::int64_t(e.y) - last_y_) < 2) return;
      auto now = clock_.now_ms();
      std::int64_t gap = flags_.game_active.load(std::memory_order_relaxed) ? 50 : 33;
      if (now - last_move_at_ >= gap) {
        if (now - metrics_.refreshed_at_ms >= 2000) {
          if (auto vs = desktop_.virtual_screen()) {
            metrics_.left = vs->left;
            metrics_.top = vs->top;
            metrics_.width = vs->width() < 2 ? 1 : vs->width();
            metrics_.height = vs->height() < 2 ? 1 : vs->height();
          }
          metrics_.refreshed_at_ms = now;
          metrics_.initialised = true;
        }
        double nx = std::clamp((e.x - metrics_.left) / metrics_.width, 0.0, 1.0);
        double ny = std::clamp((e.y - metrics_.top) / metrics_.height, 0.0, 1.0);
        emit(InputEvent::move(e.x, e.y, nx, ny));
        moved_ = true;
        last_x_ = e.x;
        last_y_ = e.y;
        last_move_at_ = now;
      }
      break;
    }
  }
  poll_check();
}

void InputConsumer::poll_check() {
  if (clock_.now_ms() - last_poll_at_ >= kPollPeriodMs) poll_held();
}

void InputConsumer::poll_held() {
  last_poll_at_ = clock_.now_ms();
  bool swapped = desktop_.buttons_swapped();
  std::uint32_t left_vk = swapped ? platform::VK_RBUTTON : platform::VK_LBUTTON;
  std::uint32_t right_vk = swapped ? platform::VK_LBUTTON : platform::VK_RBUTTON;
  if (left_ && !desktop_.key_down(left_vk)) {
    left_ = false;
    flags_.left_button_down.store(false, std::memory_order_relaxed);
    emit(InputEvent::mouse_up("left"));
  }
  if (right_ && !desktop_.key_down(right_vk)) {
    right_ = false;
    emit(InputEvent::mouse_up("right"));
  }
  if (middle_ && !desktop_.key_down(platform::VK_MBUTTON)) {
    middle_ = false;
    emit(InputEvent::mouse_up("middle"));
  }
  for (std::uint32_t vk = 1; vk < kKeyTableSize; ++vk) {
    if (!keys_.test(vk)) continue;
    std::uint32_t probe = vk;
    if (vk == VK_NUMPAD_ENTER) probe = platform::VK_RETURN;
    else if (vk >= 256) continue;
    // A key is released by the poll once two polls in a row find it up. The
    // desktop's key state can run ahead of the hook's events (on X the server
    // answers the state query while the release is still on its way to the
    // hook's connection), so one reading would turn an ordinary release into a
    // repaired one and drop the real one with its scan code.
    if (desktop_.key_down(probe)) {
      up_at_last_poll_.reset(vk);
      continue;
    }
    if (!up_at_last_poll_.test(vk)) {
      up_at_last_poll_.set(vk);
      continue;
    }
    up_at_last_poll_.reset(vk);
    keys_.reset(vk);
    if (is_alt_vk(vk)) flags_.alt_held.store(false, std::memory_order_relaxed);
    emit(InputEvent::key_up(vk, 0));
  }
}

void InputConsumer::release_everything() {
  if (left_) {
    left_ = false;
    emit(InputEvent::mouse_up("left"));
  }
  if (right_) {
    right_ = false;
    emit(InputEvent::mouse_up("right"));
  }
  if (middle_) {
    middle_ = false;
    emit(InputEvent::mouse_up("middle"));
  }
  up_at_last_poll_.reset();
  for (std::uint32_t vk = 0; vk < kKeyTableSize; ++vk) {
    if (!keys_.test(vk)) continue;
    keys_.reset(vk);
    emit(InputEvent::key_up(vk, 0));
  }
}

}  // namespace mewrix::input
