#include "net/send_batch.h"

#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "net/socket.h"

namespace mewrix::net {

namespace {

// As many sockets as a broadcast has streams, with room to spare.
constexpr unsigned kRingEntries = 64;

template <class T>
T* at(void* base, std::uint32_t offset) {
  return reinterpret_cast<T*>(static_cast<char*>(base) + offset);
}

unsigned load_acquire(const unsigned* p) { return std::atomic_ref<const unsigned>(*p).load(std::memory_order_acquire); }
void store_release(unsigned* p, unsigned v) { std::atomic_ref<unsigned>(*p).store(v, std::memory_order_release); }

int ring_setup(io_uring_params& p) {
  // Each send on its own: one that fails does not hold back the others.
  p = {};
  p.flags = IORING_SETUP_SUBMIT_ALL;
  int fd = int(::syscall(__NR_io_uring_setup, kRingEntries, &p));
  if (fd < 0 && errno == EINVAL) {
    p = {};
    fd = int(::syscall(__NR_io_uring_setup, kRingEntries, &p));
  }
  return fd;
}

}  // namespace

SendBatch::SendBatch(bool use_ring) {
  if (!use_ring) return;
  io_uring_params p;
  ring_fd_ = ring_setup(p);
  if (ring_fd_ < 0) return;
  entries_ = p.sq_entries;
  sq_map_size_ = p.sq_off.array + p.sq_entries * sizeof(unsigned);
  cq_map_size_ = p.cq_off.cqes + p.cq_entries * sizeof(io_uring_cqe);
  const bool single = p.features & IORING_FEAT_SINGLE_MMAP;
  if (single) sq_map_size_ = cq_map_size_ = std::max(sq_map_size_, cq_map_size_);
  sq_map_ =
      ::mmap(nullptr, sq_map_size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, ring_fd_, IORING_OFF_SQ_RING);
  if (sq_map_ == MAP_FAILED) {
    sq_map_ = nullptr;
    close_ring();
    return;
  }
  if (single) {
    cq_map_ = sq_map_;
  } else {
    cq_map_ =
        ::mmap(nullptr, cq_map_size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, ring_fd_, IORING_OFF_CQ_RING);
    if (cq_map_ == MAP_FAILED) {
      cq_map_ = nullptr;
      close_ring();
      return;
    }
  }
  sqe_map_size_ = p.sq_entries * sizeof(io_uring_sqe);
  sqe_map_ =
      ::mmap(nullptr, sqe_map_size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, ring_fd_, IORING_OFF_SQES);
  if (sqe_map_ == MAP_FAILED) {
    sqe_map_ = nullptr;
    close_ring();
    return;
  }
  sq_head_ = at<unsigned>(sq_map_, p.sq_off.head);
  sq_tail_ = at<unsigned>(sq_map_, p.sq_off.tail);
  sq_mask_ = at<unsigned>(sq_map_, p.sq_off.ring_mask);
  sq_array_ = at<unsigned>(sq_map_, p.sq_off.array);
  cq_head_ = at<unsigned>(cq_map_, p.cq_off.head);
  cq_tail_ = at<unsigned>(cq_map_, p.cq_off.tail);
  cq_mask_ = at<unsigned>(cq_map_, p.cq_off.ring_mask);
  cqes_ = at<io_uring_cqe>(cq_map_, p.cq_off.cqes);
  sqes_ = sqe_map_;
}

SendBatch::~SendBatch() { close_ring(); }

void SendBatch::close_ring() {
  if (sqe_map_) ::munmap(sqe_map_, sqe_map_size_);
  if (cq_map_ && cq_map_ != sq_map_) ::munmap(cq_map_, cq_map_size_);
  if (sq_map_) ::munmap(sq_map_, sq_map_size_);
  sqe_map_ = cq_map_ = sq_map_ = nullptr;
  if (ring_fd_ >= 0) ::close(ring_fd_);
  ring_fd_ = -1;
}

void SendBatch::send(std::span<const int> fds, std::string_view data, std::vector<std::size_t>& sent) {
  sent.assign(fds.size(), 0);
  if (ring() && send_ring(fds, data, sent)) return;
  for (std::size_t i = 0; i < fds.size(); ++i) sent[i] = write_now(fds[i], data);
}

// False when the ring failed as a whole before any send went out; the caller
// then sends the plain way (and keeps doing so).
bool SendBatch::send_ring(std::span<const int> fds, std::string_view data, std::vector<std::size_t>& sent) {
  auto* sqes = static_cast<io_uring_sqe*>(sqes_);
  auto* cqes = static_cast<io_uring_cqe*>(cqes_);
  bool unsupported = false;
  for (std::size_t from = 0; from < fds.size();) {
    const unsigned n = unsigned(std::min<std::size_t>(entries_, fds.size() - from));
    unsigned tail = *sq_tail_;
    const unsigned mask = *sq_mask_;
    for (unsigned k = 0; k < n; ++k) {
      const unsigned idx = tail & mask;
      io_uring_sqe& sqe = sqes[idx];
      std::memset(&sqe, 0, sizeof sqe);
      sqe.opcode = IORING_OP_SEND;
      sqe.fd = fds[from + k];
      sqe.addr = reinterpret_cast<std::uint64_t>(data.data());
      sqe.len = std::uint32_t(data.size());
      // Never waiting: a full socket answers at once with what it took.
      sqe.msg_flags = MSG_NOSIGNAL | MSG_DONTWAIT;
      sqe.user_data = from + k;
      sq_array_[idx] = idx;
      ++tail;
    }
    store_release(sq_tail_, tail);
    unsigned done = 0;
    while (done < n) {
      const unsigned to_submit = tail - load_acquire(sq_head_);
      const long r = ::syscall(__NR_io_uring_enter, ring_fd_, to_submit, n - done, IORING_ENTER_GETEVENTS, nullptr, 0);
      if (r < 0 && errno != EINTR) {
        if (from == 0 && done == 0 && load_acquire(sq_head_) == tail - n) {
          // Nothing was taken: send the plain way from now on.
          close_ring();
          return false;
        }
        // Sends whose outcome is unknown count as not taken; the ring, in a
        // state this code does not know, is given up for the plain way.
        close_ring();
        for (std::size_t i = from + n; i < fds.size(); ++i) sent[i] = write_now(fds[i], data);
        return true;
      }
      unsigned head = *cq_head_;
      const unsigned ctail = load_acquire(cq_tail_);
      for (; head != ctail; ++head) {
        const io_uring_cqe& cqe = cqes[head & *cq_mask_];
        if (cqe.user_data < sent.size()) {
          if (cqe.res > 0) sent[cqe.user_data] = std::size_t(cqe.res);
          // A kernel whose ring knows no send: this socket the plain way, and
          // every later batch too.
          if (cqe.res == -EINVAL) {
            sent[cqe.user_data] = write_now(fds[cqe.user_data], data);
            unsupported = true;
          }
        }
        ++done;
      }
      store_release(cq_head_, head);
    }
    from += n;
  }
  if (unsupported) close_ring();
  return true;
}

}  // namespace mewrix::net
