#include "host/SharedWork.h"

#include <algorithm>

namespace morvalen::host {

void run_in_turn(std::size_t count, const Step& step) {
  for (std::size_t i = 0; i < count; ++i) step(i);
}

void WorkBoard::run(std::size_t count, const Step& step) {
  Work work{count, step};
  {
    const std::lock_guard lock(mutex_);
    works_.push_back(&work);
  }
  changed_.notify_all();
  for (std::size_t i = work.next++; i < count; i = work.next++) step(i);
  // Off the board, no helper takes another step of it; those taken are waited for, as the work
  // (and the step it refers to) ends with this call.
  std::unique_lock lock(mutex_);
  works_.erase(std::ranges::find(works_, &work));
  changed_.wait(lock, [&] { return work.helpers_did == work.helpers_took; });
}

WorkBoard::Work* WorkBoard::take_step(std::size_t& index) {
  for (Work* work : works_) {
    if (work->next.load() >= work->count) continue;
    index = work->next++;
    if (index >= work->count) continue;
    ++work->helpers_took;
    return work;
  }
  return nullptr;
}

void WorkBoard::help_until_closed() {
  std::unique_lock lock(mutex_);
  for (;;) {
    std::size_t index = 0;
    Work* work = nullptr;
    changed_.wait(lock, [&] { return (work = take_step(index)) != nullptr || closed_; });
    if (work == nullptr) return;
    lock.unlock();
    work->step(index);
    lock.lock();
    ++work->helpers_did;
    // Notified under the lock: the owner, woken, may end the work only after it is released.
    changed_.notify_all();
  }
}

void WorkBoard::close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

}  // namespace morvalen::host
