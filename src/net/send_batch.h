#pragma once
// One buffer to many sockets at once, never waiting: what an event stream's
// broadcast does for each event. Where the kernel offers an io_uring, all the
// sends go in one system call (each still one send of its own, without waiting,
// as much as its socket takes); the broadcasting thread then enters the kernel
// once per event instead of once per socket, and the readers it wakes on the
// way cannot take its CPU between two sends. Elsewhere (an older kernel, the
// ring forbidden by the system's settings or a sandbox) each socket gets one
// send() after the other, with the same result.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace mewrix::net {

class SendBatch {
 public:
  // `use_ring` false: one send() each, as where the kernel has no ring.
  explicit SendBatch(bool use_ring = true);
  ~SendBatch();
  SendBatch(const SendBatch&) = delete;
  SendBatch& operator=(const SendBatch&) = delete;

  // Writes to each socket of `fds` what it takes of `data` at once. `sent[i]`
  // becomes the count written to fds[i]: data.size() when whole, less when the
  // socket took only part, 0 when it took nothing now or failed (a closed peer,
  // a bad descriptor).
  void send(std::span<const int> fds, std::string_view data, std::vector<std::size_t>& sent);

  // Whether the sends go through the ring.
  bool ring() const { return ring_fd_ >= 0; }

 private:
  bool send_ring(std::span<const int> fds, std::string_view data, std::vector<std::size_t>& sent);
  void close_ring();

  int ring_fd_ = -1;
  unsigned entries_ = 0;
  void* sq_map_ = nullptr;
  std::size_t sq_map_size_ = 0;
  void* cq_map_ = nullptr;  // the same mapping as sq_map_ where the kernel shares one
  std::size_t cq_map_size_ = 0;
  void* sqe_map_ = nullptr;
  std::size_t sqe_map_size_ = 0;
  unsigned* sq_head_ = nullptr;
  unsigned* sq_tail_ = nullptr;
  unsigned* sq_mask_ = nullptr;
  unsigned* sq_array_ = nullptr;
  unsigned* cq_head_ = nullptr;
  unsigned* cq_tail_ = nullptr;
  unsigned* cq_mask_ = nullptr;
  void* cqes_ = nullptr;
  void* sqes_ = nullptr;
};

}  // namespace mewrix::net
