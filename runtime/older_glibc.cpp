// What the statically linked C++ runtime and unwinder want of the C library,
// bound to symbols that every glibc since 2.17 has.
//
// The runtime and unwinder archives were built against the build system's
// glibc and refer to its newest symbols: _dl_find_object (2.35) to find a
// frame's unwind tables, pthread_once and __pthread_key_create at the
// versions they got when the threads library moved into libc (2.34), and
// __libc_single_threaded (2.32). A module that needs them loads on nothing
// older. The link wraps each of them (-Wl,--wrap=NAME sends the archives'
// references to __wrap_NAME) to the definitions below, which ask only for
// symbols of each machine's first glibc version.

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>

#include <cerrno>
#include <cstdint>

#if defined(__x86_64__)
#define GLYPHORA_GLIBC_FIRST "GLIBC_2.2.5"
#elif defined(__aarch64__)
#define GLYPHORA_GLIBC_FIRST "GLIBC_2.17"
#elif defined(__arm__)
#define GLYPHORA_GLIBC_FIRST "GLIBC_2.4"
#else
#error "the first glibc symbol version of this machine is not known"
#endif

// Before glibc 2.34, pthread_once and __pthread_key_create are the threads
// library's (libpthread.so.0), which a Python interpreter loads but the
// module does not name; the references are weak, so the module also loads
// where no threads library is in the process (and then no other thread
// exists). glibc 2.34 and later keep both at these versions in libc.
extern "C" int glyphora_glibc_pthread_once(pthread_once_t* control, void (*init)()) __attribute__((weak));
extern "C" int glyphora_glibc_pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) __attribute__((weak));
__asm__(".symver glyphora_glibc_pthread_once, pthread_once@" GLYPHORA_GLIBC_FIRST);
__asm__(".symver glyphora_glibc_pthread_key_create, __pthread_key_create@" GLYPHORA_GLIBC_FIRST);

extern "C" {

int __wrap_pthread_once(pthread_once_t* control, void (*init)()) {
    if (glyphora_glibc_pthread_once != nullptr) return glyphora_glibc_pthread_once(control, init);
    // A process without the threads library has one thread: a flag will do.
    // The value is the one glibc's own pthread_once leaves in a finished
    // control, so a threads library loaded later sees it as done too.
    constexpr pthread_once_t done = 2;
    if (*control != done) {
        *control = done;
        init();
    }
    return 0;
}

int __wrap___pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
    if (glyphora_glibc_pthread_key_create != nullptr) return glyphora_glibc_pthread_key_create(key, destructor);
    // No threads library: no keys (the runtime only tests this function's
    // address, to learn whether threads may exist).
    return EAGAIN;
}

// The runtime reads this to skip atomic operations while the process has a
// single thread. Zero, as the runtime assumes where the C library lacks it:
// reference counts stay atomic, which is always correct.
char __wrap___libc_single_threaded = 0;

}  // extern "C"

#if defined(__GLIBC__) && !defined(__ARM_EABI_UNWINDER__)
namespace {

struct frame_search {
    std::uintptr_t pc;
    dl_find_object* found;
};

// Fills the search's result from the loaded object whose segments hold the
// address: its mapped range and its PT_GNU_EH_FRAME segment (the unwind
// tables' index), as the loader's own _dl_find_object does.
int find_in_object(dl_phdr_info* info, std::size_t, void* data) {
    auto* search = static_cast<frame_search*>(data);
    std::uintptr_t low = UINTPTR_MAX, high = 0;
    bool holds = false;
    const ElfW(Phdr)* eh_frame = nullptr;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_GNU_EH_FRAME) eh_frame = &segment;
        if (segment.p_type != PT_LOAD) continue;
        const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        const std::uintptr_t end = start + segment.p_memsz;
        if (start < low) low = start;
        if (end > high) high = end;
        if (search->pc >= start && search->pc < end) holds = true;
    }
    if (!holds) return 0;
    *search->found = {};
    search->found->dlfo_map_start = reinterpret_cast<void*>(low);
    search->found->dlfo_map_end = reinterpret_cast<void*>(high);
    if (eh_frame != nullptr) search->found->dlfo_eh_frame = reinterpret_cast<void*>(info->dlpi_addr + eh_frame->p_vaddr);
    return 1;
}

}  // namespace

// The unwinder asks this for the unwind tables of the object that holds a
// code address; dl_iterate_phdr (glibc 2.2.4) walks the loaded objects.
extern "C" int __wrap__dl_find_object(void* pc, dl_find_object* result) {
    frame_search search{reinterpret_cast<std::uintptr_t>(pc), result};
    return dl_iterate_phdr(find_in_object, &search) != 0 ? 0 : -1;
}
#endif
