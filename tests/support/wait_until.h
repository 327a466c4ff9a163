// Polling for something another thread or process does, with a time limit.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Calls `done` every 20 ms until it returns true or `limit` has passed; returns
// its last answer.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}
