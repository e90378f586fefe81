// The once-only cells under real threads. A plain mutex stands in for the
// interpreter lock, so the tests can tell whether a waiting thread let go of
// it.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "capi/once_cell.hpp"

namespace {

using glyphora::capi::NoLock;
using glyphora::capi::OnceCell;
using glyphora::capi::RaceCell;
using namespace std::chrono_literals;

// The stand-in interpreter lock and the Unlock policy that lets go of it.
struct FakeInterpreterLock {
    std::mutex mutex;
};
struct ReleaseFake {
    FakeInterpreterLock& lock;
    void release() { lock.mutex.unlock(); }
    void reacquire() { lock.mutex.lock(); }
};

// Waits up to a few seconds for a condition; false if it never became true.
template <class Predicate>
bool eventually(Predicate predicate) {
    for (int i = 0; i < 5000; ++i) {
        if (predicate()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return predicate();
}

TEST(OnceCell, ManyThreadsFillItOnceAndAllSeeTheSameValue) {
    OnceCell<int> cell;
    std::atomic<int> init_calls{0};
    std::atomic<bool> go{false};
    std::vector<const int*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            NoLock no_lock;
            seen[t] = cell.get_or_init(no_lock, [&]() -> std::optional<int> {
                ++init_calls;
                std::this_thread::sleep_for(5ms);
                return 42;
            });
        });
    }
    go = true;
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(init_calls.load(), 1);
    for (const int* value : seen) {
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value, seen[0]);
        EXPECT_EQ(*value, 42);
    }
    EXPECT_EQ(cell.get(), seen[0]);
}

TEST(OnceCell, AFailedFillLeavesItEmptyAndTheNextCallFillsIt) {
    OnceCell<int> cell;
    NoLock no_lock;
    EXPECT_EQ(cell.get_or_init(no_lock, []() -> std::optional<int> { return std::nullopt; }), nullptr);
    EXPECT_EQ(cell.get(), nullptr);

    EXPECT_THROW(cell.get_or_init(no_lock, []() -> std::optional<int> { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_EQ(cell.get(), nullptr);

    const int* filled = cell.get_or_init(no_lock, []() -> std::optional<int> { return 7; });
    ASSERT_NE(filled, nullptr);
    EXPECT_EQ(*filled, 7);
    // Once filled, no initialisation runs again.
    EXPECT_EQ(cell.get_or_init(no_lock, []() -> std::optional<int> { ADD_FAILURE(); return 8; }), filled);
}

// Thread A fills the cell and, half-way through, needs the interpreter lock
// back while thread B waits for the cell: that works only if B let go of the
// lock while waiting. B then takes A's value without initialising.
TEST(OnceCell, AWaiterLetsGoOfTheInterpreterLockAndTakesTheFillersValue) {
    OnceCell<int> cell;
    FakeInterpreterLock interpreter_lock;
    std::atomic<bool> filler_inside{false};
    std::atomic<bool> waiter_started{false};
    std::atomic<int> waiter_init_calls{0};
    std::atomic<bool> filler_relocked{false};
    const int* from_filler = nullptr;
    const int* from_waiter = nullptr;

    std::thread filler([&] {
        std::lock_guard hold(interpreter_lock.mutex);
        ReleaseFake unlock{interpreter_lock};
        from_filler = cell.get_or_init(unlock, [&]() -> std::optional<int> {
            filler_inside = true;
            // Like Python code run during initialisation: the lock is dropped
            // and taken again, by which time the waiter must be parked.
            interpreter_lock.mutex.unlock();
            EXPECT_TRUE(eventually([&] { return waiter_started.load(); }));
            std::this_thread::sleep_for(20ms);
            interpreter_lock.mutex.lock();
            filler_relocked = true;
            return 1;
        });
    });
    ASSERT_TRUE(eventually([&] { return filler_inside.load(); }));
    std::thread waiter([&] {
        std::lock_guard hold(interpreter_lock.mutex);
        waiter_started = true;
        ReleaseFake unlock{interpreter_lock};
        from_waiter = cell.get_or_init(unlock, [&]() -> std::optional<int> {
            ++waiter_init_calls;
            return 2;
        });
    });
    filler.join();
    waiter.join();
    EXPECT_TRUE(filler_relocked.load());
    EXPECT_EQ(waiter_init_calls.load(), 0);
    ASSERT_NE(from_filler, nullptr);
    EXPECT_EQ(from_waiter, from_filler);
    EXPECT_EQ(*from_waiter, 1);
}

// When the filler fails, the thread that waited fills the cell itself.
TEST(OnceCell, AWaiterFillsTheCellWhenTheFillerFails) {
    OnceCell<int> cell;
    std::atomic<bool> filler_inside{false};
    std::atomic<bool> release_filler{false};
    const int* from_filler = reinterpret_cast<const int*>(1);
    const int* from_waiter = nullptr;

    std::thread filler([&] {
        NoLock no_lock;
        from_filler = cell.get_or_init(no_lock, [&]() -> std::optional<int> {
            filler_inside = true;
            EXPECT_TRUE(eventually([&] { return release_filler.load(); }));
            return std::nullopt;
        });
    });
    ASSERT_TRUE(eventually([&] { return filler_inside.load(); }));
    std::thread waiter([&] {
        NoLock no_lock;
        from_waiter = cell.get_or_init(no_lock, []() -> std::optional<int> { return 5; });
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(cell.get(), nullptr);  // the waiter is still queued behind the filler
    release_filler = true;
    filler.join();
    waiter.join();
    EXPECT_EQ(from_filler, nullptr);
    ASSERT_NE(from_waiter, nullptr);
    EXPECT_EQ(*from_waiter, 5);
}

// An Unlock policy that counts how often it let go of the lock.
struct CountingUnlock {
    int releases = 0;
    void release() noexcept { ++releases; }
    void reacquire() noexcept {}
};

// A call from inside the filler's own initialisation (as when Python code run
// during the first import imports the module again) must not wait for
// itself: it gets null at once, without initialising and without letting go
// of the lock, and the outer fill goes on. The filler runs on a thread of its
// own so that a hang fails the test instead of stopping the run.
TEST(OnceCell, ACallFromInsideTheFillersInitReturnsNullAtOnce) {
    OnceCell<int> cell;
    std::atomic<bool> done{false};
    bool marked_inside = false;
    bool marked_after = true;
    const int* nested = reinterpret_cast<const int*>(1);
    int nested_releases = -1;
    const int* outer = nullptr;
    std::thread filler([&] {
        NoLock no_lock;
        outer = cell.get_or_init(no_lock, [&]() -> std::optional<int> {
            marked_inside = cell.filling_on_this_thread();
            CountingUnlock counting;
            nested = cell.get_or_init(counting, []() -> std::optional<int> { ADD_FAILURE(); return 2; });
            nested_releases = counting.releases;
            return 1;
        });
        marked_after = cell.filling_on_this_thread();
        done = true;
    });
    if (!eventually([&] { return done.load(); })) {
        filler.detach();
        FAIL() << "the nested call waited for its own thread";
    }
    filler.join();
    EXPECT_TRUE(marked_inside);
    EXPECT_FALSE(marked_after);
    EXPECT_EQ(nested, nullptr);
    EXPECT_EQ(nested_releases, 0);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(*outer, 1);
}

// The mark belongs to the filling thread only and ends with its fill, also
// when the fill throws: other threads are not told they are filling, and the
// same thread can fill the cell afterwards.
TEST(OnceCell, OnlyTheFillingThreadIsMarkedAndTheMarkEndsWithTheFill) {
    OnceCell<int> cell;
    NoLock no_lock;
    std::optional<bool> seen_elsewhere;
    EXPECT_THROW(cell.get_or_init(no_lock, [&]() -> std::optional<int> {
        std::thread([&] { seen_elsewhere = cell.filling_on_this_thread(); }).join();
        throw std::runtime_error("x");
    }), std::runtime_error);
    EXPECT_EQ(seen_elsewhere, std::optional<bool>(false));
    EXPECT_FALSE(cell.filling_on_this_thread());
    const int* filled = cell.get_or_init(no_lock, []() -> std::optional<int> { return 3; });
    ASSERT_NE(filled, nullptr);
    EXPECT_EQ(*filled, 3);
}

// A thread is inside its fill when another forks. In the child only the
// forking thread lives: after reset_in_child its first call fills the cell
// itself, where without it the call would wait for ever for the mutex of a
// thread that is not there (the child's watchdog alarm ends it then).
TEST(OnceCell, TheChildOfAForkDuringAnotherThreadsFillFillsTheCellItself) {
    OnceCell<int> cell;
    NoLock unlock;
    std::atomic<bool> inside{false};
    std::atomic<bool> finish{false};
    std::thread filler([&] {
        cell.get_or_init(unlock, [&]() -> std::optional<int> {
            inside = true;
            while (!finish) std::this_thread::sleep_for(1ms);
            return 1;
        });
    });
    ASSERT_TRUE(eventually([&] { return inside.load(); }));
    const pid_t child = fork();
    if (child == 0) {
        alarm(10);
        cell.reset_in_child();
        const int* value = cell.get_or_init(unlock, [] { return std::optional<int>(2); });
        _exit(value != nullptr && *value == 2 && *cell.get() == 2 ? 0 : 1);
    }
    finish = true;
    filler.join();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "the child was stopped by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(*cell.get(), 1);  // the parent's fill is untouched
}

TEST(OnceCell, AFilledCellKeepsItsValueInTheChildOfAFork) {
    OnceCell<int> cell;
    NoLock unlock;
    cell.get_or_init(unlock, [] { return std::optional<int>(7); });
    const pid_t child = fork();
    if (child == 0) {
        cell.reset_in_child();
        const int* value = cell.get_or_init(unlock, [] { return std::optional<int>(8); });
        _exit(value != nullptr && *value == 7 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(RaceCell, TheFirstStoredValueWinsAndLosersAreHandedBack) {
    RaceCell<int*> cell;
    int first = 1;
    int second = 2;
    EXPECT_EQ(cell.get(), nullptr);
    EXPECT_EQ(cell.set_or_get(&first), &first);
    EXPECT_EQ(cell.set_or_get(&second), &first);
    EXPECT_EQ(cell.get(), &first);
}

TEST(RaceCell, ConcurrentStoresAgreeOnOneWinner) {
    RaceCell<int*> cell;
    std::vector<int> candidates(8);
    std::vector<int*> winners(candidates.size());
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < candidates.size(); ++t) {
        threads.emplace_back([&, t] { winners[t] = cell.set_or_get(&candidates[t]); });
    }
    for (auto& thread : threads) thread.join();
    for (int* winner : winners) EXPECT_EQ(winner, cell.get());
}

}  // namespace
