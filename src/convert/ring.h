// Ring: a small bounded queue of reusable slots between one producer thread
// and one consumer thread. Slots are never allocated after construction:
// the producer fills slot after slot in place and the consumer reads them in
// the same order.
//
//  - Producer: BeginPut() answers the next free slot, waiting while every
//    slot is full (nullptr once stopped); EndPut() hands it to the consumer.
//    Finish() says nothing more will come.
//  - Consumer: Front() answers the oldest filled slot, waiting while there
//    is none (nullptr once finished and empty, or stopped); Pop() frees it.
//  - Stop() wakes both sides for good; afterwards both answer nullptr.
//  - Between Front() and Pop() the slot is the consumer's: it may change it
//    (release what it holds, say) before handing it back.
#ifndef KESTRIX_CONVERT_RING_H_
#define KESTRIX_CONVERT_RING_H_

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace convert {

template <typename Slot>
class Ring {
 public:
  explicit Ring(std::size_t size) : slots_(size), capacity_(size) {}
  Ring(const Ring&) = delete;
  Ring& operator=(const Ring&) = delete;

  std::vector<Slot>& slots() { return slots_; }

  // Lets the producer fill at most n slots (1 to all) before the consumer
  // has taken one; before the first BeginPut().
  void Limit(std::size_t n) {
    std::lock_guard lock(mutex_);
    capacity_ = std::clamp<std::size_t>(n, 1, slots_.size());
  }

  Slot* BeginPut() {
    std::unique_lock lock(mutex_);
    space_.wait(lock, [this] { return stopped_ || count_ < capacity_; });
    if (stopped_) return nullptr;
    return &slots_[(head_ + count_) % slots_.size()];
  }
  void EndPut() {
    {
      std::lock_guard lock(mutex_);
      ++count_;
    }
    filled_.notify_one();
  }
  void Finish() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    filled_.notify_all();
  }
  Slot* Front() {
    std::unique_lock lock(mutex_);
    filled_.wait(lock, [this] { return stopped_ || finished_ || count_ > 0; });
    if (stopped_ || count_ == 0) return nullptr;
    return &slots_[head_];
  }
  void Pop() {
    {
      std::lock_guard lock(mutex_);
      if (count_ == 0) return;
      head_ = (head_ + 1) % slots_.size();
      --count_;
    }
    space_.notify_one();
  }
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    space_.notify_all();
    filled_.notify_all();
  }

 private:
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable space_, filled_;
  std::size_t capacity_;
  std::size_t head_ = 0, count_ = 0;
  bool finished_ = false, stopped_ = false;
};

}  // namespace convert

#endif  // KESTRIX_CONVERT_RING_H_
