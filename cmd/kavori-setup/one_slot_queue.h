// Queues with room for one item, between one writer thread and the main flow. Queues that share a
// Wakeup let the main flow wait for the first of them.
#ifndef KAVORI_SETUP_ONE_SLOT_QUEUE_H_
#define KAVORI_SETUP_ONE_SLOT_QUEUE_H_

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace kavori {

class Wakeup {
 public:
  // Blocks until |ready| holds; |ready| runs with the lock held.
  template <typename Pred>
  void waitUntil(Pred ready) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, ready);
  }

 private:
  template <typename T>
  friend class OneSlotQueue;
  std::mutex mutex_;
  std::condition_variable changed_;
};

template <typename T>
class OneSlotQueue {
 public:
  explicit OneSlotQueue(Wakeup* wakeup) : wakeup_(wakeup) {}

  // Never blocks: false when the slot is taken, and the item is dropped.
  bool tryPut(T item) {
    {
      std::lock_guard<std::mutex> lock(wakeup_->mutex_);
      if (slot_)
        return false;
      slot_ = std::move(item);
    }
    wakeup_->changed_.notify_all();
    return true;
  }

  // Takes the item without waiting, when there is one.
  std::optional<T> tryTake() {
    std::lock_guard<std::mutex> lock(wakeup_->mutex_);
    std::optional<T> item = std::move(slot_);
    slot_.reset();
    return item;
  }

  // Waits for an item and takes it.
  T take() {
    wakeup_->waitUntil([&] { return slot_.has_value(); });
    return *tryTake();
  }

  Wakeup* wakeup() const { return wakeup_; }

  // For Wakeup::waitUntil predicates only (the lock is held there).
  bool readyLocked() const { return slot_.has_value(); }

 private:
  Wakeup* wakeup_;
  std::optional<T> slot_;
};

}  // namespace kavori

#endif  // KAVORI_SETUP_ONE_SLOT_QUEUE_H_
