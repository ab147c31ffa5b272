#pragma once
// The unbounded input channel: many senders (in practice the hook thread), one
// receiver (in practice the hook thread too, right after it sent). Sending never
// blocks.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace mewrix::input {

template <class T>
class Channel {
 public:
  enum class RecvStatus { Item, Timeout, Closed };

  // False when the receiver is gone.
  bool send(const T& item) {
    {
      std::lock_guard<std::mutex> g(mu_);
      if (receiver_gone_) return false;
      items_.push_back(item);
    }
    cv_.notify_one();
    return true;
  }

  // Waits until an item arrives, the deadline passes, or no sender is left.
  RecvStatus recv_until(std::chrono::steady_clock::time_point deadline, T& out) {
    std::unique_lock<std::mutex> lk(mu_);
    cv_.wait_until(lk, deadline, [&] { return !items_.empty() || senders_ == 0; });
    if (!items_.empty()) {
      out = items_.front();
      items_.pop_front();
      return RecvStatus::Item;
    }
    return senders_ == 0 ? RecvStatus::Closed : RecvStatus::Timeout;
  }

  // Takes the oldest item when there is one, without waiting.
  bool try_recv(T& out) {
    std::lock_guard<std::mutex> g(mu_);
    if (items_.empty()) return false;
    out = items_.front();
    items_.pop_front();
    return true;
  }

  void add_sender() {
    std::lock_guard<std::mutex> g(mu_);
    ++senders_;
  }
  void drop_sender() {
    {
      std::lock_guard<std::mutex> g(mu_);
      if (senders_ > 0) --senders_;
    }
    cv_.notify_all();
  }
  void drop_receiver() {
    std::lock_guard<std::mutex> g(mu_);
    receiver_gone_ = true;
    items_.clear();
  }
  std::size_t size() const {
    std::lock_guard<std::mutex> g(mu_);
    return items_.size();
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<T> items_;
  int senders_ = 0;
  bool receiver_gone_ = false;
};

}  // namespace mewrix::input
