#include "host/PieceWork.h"

#include <algorithm>

namespace morvalen::host {

void run_in_turn(std::size_t count, const Piece& piece) {
  for (std::size_t i = 0; i < count; ++i) piece(i);
}

void PieceBoard::run(std::size_t count, const Piece& piece) {
  Work work{count, piece};
  {
    const std::lock_guard lock(mutex_);
    works_.push_back(&work);
  }
  changed_.notify_all();
  for (std::size_t i = work.next++; i < count; i = work.next++) piece(i);
  // Off the board, no helper takes another piece of it; those taken are waited for, as the work
  // (and the piece it refers to) ends with this call.
  std::unique_lock lock(mutex_);
  works_.erase(std::ranges::find(works_, &work));
  changed_.wait(lock, [&] { return work.helpers_did == work.helpers_took; });
}

PieceBoard::Work* PieceBoard::take_piece(std::size_t& index) {
  for (Work* work : works_) {
    if (work->next.load() >= work->count) continue;
    index = work->next++;
    if (index >= work->count) continue;
    ++work->helpers_took;
    return work;
  }
  return nullptr;
}

void PieceBoard::help_until_closed() {
  std::unique_lock lock(mutex_);
  for (;;) {
    std::size_t index = 0;
    Work* work = nullptr;
    changed_.wait(lock, [&] { return (work = take_piece(index)) != nullptr || closed_; });
    if (work == nullptr) return;
    lock.unlock();
    work->piece(index);
    lock.lock();
    ++work->helpers_did;
    // Notified under the lock: the owner, woken, may end the work only after it is released.
    changed_.notify_all();
  }
}

void PieceBoard::close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

}  // namespace morvalen::host
