#pragma once

// The worker threads of the oneTBB pool, started before the work that needs them. Left to
// itself, oneTBB starts its workers when work first asks for them, each new worker starting the
// next on its own thread; when the system refuses a thread there (pthread_create fails for want
// of memory or threads), oneTBB throws on a thread that nothing can catch and the process ends.
// Here they are started one at a time from the calling thread, where such a refusal is caught,
// and the pool is kept to the workers that started: with fewer, the work is split among the
// threads it has and gives the same results.
namespace morvalen::shaders {

// Starts the workers that the pool's allowed parallelism asks for now, the first time it is
// called in this copy of the runtime (the program's, or a shader library file's, whose first call
// finds the workers started and wakes them); later calls return at once, and concurrent first
// calls wait for the first. A worker that cannot start ends the starting, and from then on the
// pool asks for no more workers than started. Throws nothing.
void start_pool_threads() noexcept;

}  // namespace morvalen::shaders
