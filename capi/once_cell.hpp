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
// A call made on the thread that is filling the cell (from inside its own
// `init`) would wait for itself: it returns null at once instead, without
// calling `init`, and filling_on_this_thread() tells the caller why.
//
// RaceCell<T*> is a pointer set at most once without blocking: two callers may
// both build a value, the first one stored wins and the other is handed back
// as the loser for the caller to discard.

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace glyphora::capi {

// The mutex of a cell, over the C library's. std::mutex reports a failure to
// lock by throwing std::system_error, which would link the C++ runtime's
// error categories, their vtables and their load-time relocations into the
// module; a default mutex that a thread locks once cannot fail to lock.
class FillMutex {
public:
    FillMutex() = default;
    FillMutex(const FillMutex&) = delete;
    FillMutex& operator=(const FillMutex&) = delete;
    void lock() noexcept { pthread_mutex_lock(&mutex_); }
    void unlock() noexcept { pthread_mutex_unlock(&mutex_); }
    // In the child of a fork: a mutex that a thread of the parent held stays
    // held for ever there, as that thread does not exist in the child. Only
    // for a mutex that no thread of the child holds.
    void reset_in_child() noexcept { mutex_ = PTHREAD_MUTEX_INITIALIZER; }

private:
    pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
};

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

    // True while this thread runs the `init` of a fill of this cell.
    bool filling_on_this_thread() const noexcept {
        return filler_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

    // The stored value, filling the cell first if it is empty. `init` returns
    // std::optional<T>; an empty optional is a failed fill, which makes this
    // call return null and leaves the cell empty. An exception from `init`
    // passes through and also leaves the cell empty. A call from inside
    // `init` on the filling thread returns null (see above).
    template <class Unlock, class Init>
    const T* get_or_init(Unlock& unlock, Init&& init) {
        if (const T* stored = get()) return stored;
        if (filling_on_this_thread()) return nullptr;
        unlock.release();
        std::lock_guard<FillMutex> guard(fill_mutex_);
        unlock.reacquire();
        if (const T* stored = get()) return stored;
        FillerMark mark(filler_);
        std::optional<T> made = std::forward<Init>(init)();
        if (!made) return nullptr;
        value_.emplace(std::move(*made));
        filled_.store(true, std::memory_order_release);
        return &*value_;
    }

    // For the child of a fork, on its one thread, before anything else runs
    // there (a pthread_atfork child handler). A fill that another thread of
    // the parent had begun never ends in the child, and that thread held
    // the mutex: an empty cell starts afresh, so that the child's first call
    // fills it. A filled cell keeps its value; a fill by the forking thread
    // itself goes on in the child as it would have in the parent.
    void reset_in_child() noexcept {
        if (filled_.load(std::memory_order_acquire) || filling_on_this_thread()) return;
        filler_.store(std::thread::id(), std::memory_order_relaxed);
        fill_mutex_.reset_in_child();
    }

private:
    // Marks the calling thread as the filler for as long as it lives. Only
    // the filler writes the mark, and only a thread that finds its own id
    // there acts on it, so relaxed order is enough.
    struct FillerMark {
        std::atomic<std::thread::id>& filler;
        explicit FillerMark(std::atomic<std::thread::id>& slot) noexcept : filler(slot) {
            filler.store(std::this_thread::get_id(), std::memory_order_relaxed);
        }
        ~FillerMark() { filler.store(std::thread::id(), std::memory_order_relaxed); }
        FillerMark(const FillerMark&) = delete;
        FillerMark& operator=(const FillerMark&) = delete;
    };

    std::atomic<std::thread::id> filler_{};
    FillMutex fill_mutex_;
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
