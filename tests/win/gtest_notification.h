// gtest's thread helpers wait on a Notification that it builds from std::mutex, which the win32
// thread model of GCC 12 lacks. This one takes its place (gtest asks for it through
// GTEST_HAS_NOTIFICATION_); only gtest's own thread tests use it, and our tests run on one thread.
#pragma once

#include <atomic>

namespace testing {
namespace internal {

class Notification {
public:
    Notification() = default;
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify() { FNotified.store(true); }
    void WaitForNotification()
    {
        while (!FNotified.load()) {
        }
    }

private:
    std::atomic<bool> FNotified{false};
};

} // namespace internal
} // namespace testing
