#pragma once
// Once-only cells. Python-free, so that they can be tested natively with
// plain threads.
//
// OnceCell<T> is filled at most once by a successful initialisation; callers
// that find it empty queue on a mutex, one at a time, and the first of them to
// get in fills it. A failed initialisation leaves it empty for the next
// caller. The host's lock is let go only while a caller waits for the mutex:
// the Unlock policy's release() runs before blocking and reacquire() right
// after, so nobody ever waits for the mutex while holding the host's lock.
//
// RaceCell<T*> is a pointer set at most once without blocking: two callers may
// both build a value, the first one stored wins and the other is handed back
// as the loser for the caller to discard.

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

namespace glyphora::capi {

template <class T>
class OnceCell {
public:
    OnceCell() = default;
    OnceCell(const OnceCell&) = delete;
    OnceCell& operator=(const OnceCell&) = delete;

    // The stored value, or null while the cell is empty or being filled.
    const T* get() const noexcept {
        return filled_.load(std::memory_order_acquire) ? &*value_ : nullptr;
    }

    // The stored value, filling the cell first if it is empty. `init` returns
    // std::optional<T>; an empty optional is a failed fill, which makes this
    // call return null and leaves the cell empty. An exception from `init`
    // passes through and also leaves the cell empty.
    template <class Unlock, class Init>
    const T* get_or_init(Unlock& unlock, Init&& init) {
        if (const T* stored = get()) return stored;
        unlock.release();
        std::unique_lock<std::mutex> guard(fill_mutex_);
        unlock.reacquire();
        if (const T* stored = get()) return stored;
        std::optional<T> made = std::forward<Init>(init)();
        if (!made) return nullptr;
        value_.emplace(std::move(*made));
        filled_.store(true, std::memory_order_release);
        return &*value_;
    }

private:
    std::mutex fill_mutex_;
    std::atomic<bool> filled_{false};
    std::optional<T> value_;
};

template <class T>
class RaceCell;

template <class T>
class RaceCell<T*> {
public:
    T* get() const noexcept { return value_.load(std::memory_order_acquire); }

    // Stores `candidate` unless a value is stored already. Returns the value
    // that the cell holds afterwards; when that is not `candidate`, the
    // caller still owns `candidate` and must discard it.
    T* set_or_get(T* candidate) noexcept {
        T* expected = nullptr;
        if (value_.compare_exchange_strong(expected, candidate, std::memory_order_acq_rel)) {
            return candidate;
        }
        return expected;
    }

private:
    std::atomic<T*> value_{nullptr};
};

// An Unlock policy for callers that hold no lock.
struct NoLock {
    void release() noexcept {}
    void reacquire() noexcept {}
};

}  // namespace glyphora::capi
