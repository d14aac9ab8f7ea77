#pragma once

namespace morvalen::host {

// The CPUs the calling thread may run on: its affinity mask (a process pinned to two cores
// gets 2), else every core of the machine; at least 1.
unsigned usable_cpus();

}  // namespace morvalen::host
