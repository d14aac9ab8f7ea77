#pragma once

namespace morvalen {

// The one process-wide instance of T, built on first use. Concurrent first callers wait for
// the construction; a constructor that throws leaves it unbuilt and the next call tries again.
template <typename T>
class SimpleSingleton {
public:
  static T& Instance() {
    static T instance;
    return instance;
  }

  SimpleSingleton() = delete;
};

}  // namespace morvalen
