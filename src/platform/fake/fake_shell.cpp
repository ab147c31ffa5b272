#include "platform/fake/fake.h"

namespace mewrix::fake {

Status FakeShell::emit(std::string_view event, std::string payload) {
  std::vector<Listener> to_call;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (!fail_.empty()) return make_error(fail_);
    if (!platform::is_valid_event_name(event)) return make_error("invalid event name");
    events_.push_back({std::string(event), payload});
    for (auto& [id, entry] : listeners_)
      if (entry.first == event) to_call.push_back(entry.second);
  }
  // Listeners run without the lock, as they may emit themselves.
  for (auto& l : to_call) l(payload);
  return {};
}

platform::Shell::ListenerId FakeShell::listen(std::string event, Listener listener) {
  std::lock_guard<std::mutex> g(mu_);
  ListenerId id = next_id_++;
  listeners_[id] = {std::move(event), std::move(listener)};
  return id;
}

void FakeShell::unlisten(ListenerId id) {
  std::lock_guard<std::mutex> g(mu_);
  listeners_.erase(id);
}

void FakeShell::run_on_main(std::function<void()> fn) { fn(); }

std::vector<EmittedEvent> FakeShell::events() const {
  std::lock_guard<std::mutex> g(mu_);
  return events_;
}

std::vector<EmittedEvent> FakeShell::events_named(std::string_view name) const {
  std::lock_guard<std::mutex> g(mu_);
  std::vector<EmittedEvent> out;
  for (auto& e : events_)
    if (e.name == name) out.push_back(e);
  return out;
}

void FakeShell::clear_events() {
  std::lock_guard<std::mutex> g(mu_);
  events_.clear();
}

void FakeShell::fail_emits(std::string error) {
  std::lock_guard<std::mutex> g(mu_);
  fail_ = std::move(error);
}

}  // namespace mewrix::fake
