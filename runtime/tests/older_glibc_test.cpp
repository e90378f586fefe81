// The definitions the module's link puts in place of glibc's newest symbols
// behave as the symbols they stand for, compared with this glibc's own.

#include <dlfcn.h>
#include <pthread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <thread>
#include <vector>

extern "C" int __wrap__dl_find_object(void* pc, dl_find_object* result);
extern "C" int __wrap_pthread_once(pthread_once_t* control, void (*init)());
extern "C" char __wrap___libc_single_threaded;

namespace {

int a_function_of_this_program() { return 42; }

TEST(OlderGlibc, ObjectLookupFindsWhatTheLoaderFinds) {
    // Code of the program, of the C library and of the C++ runtime.
    void* addresses[] = {reinterpret_cast<void*>(&a_function_of_this_program), reinterpret_cast<void*>(&pthread_self),
                         reinterpret_cast<void*>(static_cast<void (*)() noexcept>(&std::terminate))};
    for (void* pc : addresses) {
        dl_find_object expected{}, found{};
        ASSERT_EQ(_dl_find_object(pc, &expected), 0);
        ASSERT_EQ(__wrap__dl_find_object(pc, &found), 0);
        EXPECT_EQ(found.dlfo_eh_frame, expected.dlfo_eh_frame);
        EXPECT_NE(found.dlfo_eh_frame, nullptr);
        EXPECT_EQ(found.dlfo_map_start, expected.dlfo_map_start);
        EXPECT_EQ(found.dlfo_map_end, expected.dlfo_map_end);
    }
}

TEST(OlderGlibc, ObjectLookupOfAnAddressNoObjectHoldsFails) {
    int on_the_stack = 0;
    dl_find_object found{};
    EXPECT_EQ(__wrap__dl_find_object(&on_the_stack, &found), -1);
    EXPECT_EQ(__wrap__dl_find_object(nullptr, &found), -1);
}

std::atomic<int> initialised{0};
void initialise() { initialised.fetch_add(1); }

TEST(OlderGlibc, OnceRunsItsFunctionOnceAcrossThreads) {
    pthread_once_t control = PTHREAD_ONCE_INIT;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([&] { EXPECT_EQ(__wrap_pthread_once(&control, initialise), 0); });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(initialised.load(), 1);
    EXPECT_EQ(pthread_once(&control, initialise), 0);  // glibc's own sees it done
    EXPECT_EQ(initialised.load(), 1);
}

TEST(OlderGlibc, TheRuntimeNeverTakesTheProcessForSingleThreaded) {
    EXPECT_EQ(__wrap___libc_single_threaded, 0);
}

}  // namespace
