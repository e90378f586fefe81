// Test build only: ends a native thread with pthread_exit from inside a
// boundary of the module, the way CPython ends a daemon thread at exit, so
// that tests can check on every target (ARM's unwinder differs) that a
// forced unwind steps over the module's frames: no cleanup runs, the
// boundary's catch-all does not end the process, and the thread just ends.

#include <pthread.h>

#include <string>

#include "capi/boundary.hpp"

namespace {

int cleanups_run = 0;

struct CountedCleanup {
    ~CountedCleanup() { ++cleanups_run; }
};

void* exit_inside_boundary(void*) {
    glyphora::capi::boundary_void([] {
        CountedCleanup cleanup;
        std::string held(100, 'x');  // a frame with a real cleanup to run
        pthread_exit(nullptr);
    });
    return &cleanups_run;  // not reached
}

}  // namespace

// The number of cleanups that the forced unwind ran (0 when it stepped over
// the module's frames), or -1 when the thread could not be started, -2 when
// it did not end through pthread_exit.
extern "C" __attribute__((visibility("default"))) long glyphora_probe_forced_unwind(void) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, exit_inside_boundary, nullptr) != 0) return -1;
    void* result = &cleanups_run;
    pthread_join(thread, &result);
    return result == nullptr ? cleanups_run : -2;
}
