#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace morvalen::host {

// One numbered step of some work. Steps of one work may run on several threads at once; a step
// reports its own failures and throws nothing.
using Step = std::function<void(std::size_t)>;

// Runs the steps 0 to count - 1 of a work, each exactly once, and returns when all are done.
using StepRunner = std::function<void(std::size_t count, const Step& step)>;

// Runs the steps one after another on the calling thread.
void run_in_turn(std::size_t count, const Step& step);

// Works whose steps the threads of a run share. The thread that runs a work does its steps in
// order; helping threads take steps of the works running meanwhile: those a run keeps for that
// from its start, and those with no frame left to take, so that the last frames of a run are
// not each encoded on one thread while the other cores wait.
class WorkBoard {
public:
  // Runs the steps on this thread, helpers taking some; returns when all are done.
  void run(std::size_t count, const Step& step);

  // Does steps of the works on the board until it is closed and none is left to take.
  void help_until_closed();

  // No work comes any more: the helpers return once they have done what is left.
  void close();

private:
  struct Work {
    std::size_t count;
    const Step& step;
    std::atomic<std::size_t> next{0};
    std::size_t helpers_took = 0;  // under the board's mutex
    std::size_t helpers_did = 0;   // under the board's mutex
  };

  // A work with a step left to take and that step, taken; null when there is none. Locked.
  Work* take_step(std::size_t& index);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Work*> works_;
  bool closed_ = false;
};

}  // namespace morvalen::host
