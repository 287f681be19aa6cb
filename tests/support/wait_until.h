// Waiting for an event with a deadline instead of for a fixed time: a slow machine only makes
// the wait longer, and a test never looks before the thing it checks has happened.
#pragma once

#include <chrono>
#include <thread>

namespace tarq::test {

// Asks `happened` until it answers true or the deadline passes; its last answer.
template <typename Check>
bool WaitUntil(Check happened, std::chrono::milliseconds deadline = std::chrono::seconds(60),
               std::chrono::milliseconds every = std::chrono::milliseconds(20)) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!happened()) {
        if (std::chrono::steady_clock::now() >= until) return happened();
        std::this_thread::sleep_for(every);
    }
    return true;
}

}  // namespace tarq::test
