// The host-call fault seam of the test build. Tests load the extension's
// shared object with ctypes and drive these functions: arm a site to fail at
// its Nth call from now, optionally with a pending exception, run Python
// code, then read how often each site was called and whether the fault fired.
// Calls arrive with the interpreter lock held, which serialises them.

#include <array>
#include <cstring>

#include "capi/host.hpp"

#define GLYPHORA_EXPORT extern "C" __attribute__((visibility("default")))

namespace glyphora::capi {
namespace {

constexpr const char* site_names[] = {
#define GLYPHORA_SITE_NAME(name) #name,
    GLYPHORA_HOST_SITES(GLYPHORA_SITE_NAME)
#undef GLYPHORA_SITE_NAME
};
constexpr std::size_t site_count = std::size(site_names);

// Per site: calls counted since the last clear, and the armed occurrence
// (0: not armed) with the exception to leave pending when it fires.
struct FaultState {
    std::array<long, site_count> calls{};
    std::array<long, site_count> armed_occurrence{};
    std::array<int, site_count> raise_kind{};  // 0: none, 1: RuntimeError, 2: TypeError, 3: KeyError
    bool fired = false;
};
FaultState state;

int site_index(const char* name) {
    for (std::size_t i = 0; i < site_count; ++i) {
        if (std::strcmp(site_names[i], name) == 0) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

bool injected_fault(Site site) noexcept {
    const auto index = static_cast<std::size_t>(site);
    const long call = ++state.calls[index];
    if (state.armed_occurrence[index] != call) return false;
    state.armed_occurrence[index] = 0;
    state.fired = true;
    static PyObject* const* const kinds[] = {nullptr, &PyExc_RuntimeError, &PyExc_TypeError, &PyExc_KeyError};
    if (state.raise_kind[index] != 0) {
        PyErr_Format(*kinds[state.raise_kind[index]], "injected fault in %s", site_names[index]);
    }
    return true;
}

}  // namespace glyphora::capi

using glyphora::capi::state;

// Arms `site` to fail at its `occurrence`th call from now (counted from 1),
// leaving the exception `raise_kind` pending. Other armed sites stay armed.
// Returns 0, or -1 for an unknown site, occurrence or exception.
GLYPHORA_EXPORT int glyphora_fault_arm(const char* site, long occurrence, int raise_kind) {
    const int index = glyphora::capi::site_index(site);
    if (index < 0 || occurrence < 1 || raise_kind < 0 || raise_kind > 3) return -1;
    const auto i = static_cast<std::size_t>(index);
    state.calls[i] = 0;
    state.armed_occurrence[i] = occurrence;
    state.raise_kind[i] = raise_kind;
    return 0;
}

// Disarms every site and clears the counters.
GLYPHORA_EXPORT void glyphora_fault_clear(void) { state = {}; }

// Calls of `site` since it was last armed or cleared; -1 for an unknown site.
GLYPHORA_EXPORT long glyphora_fault_calls(const char* site) {
    const int index = glyphora::capi::site_index(site);
    return index < 0 ? -1 : state.calls[static_cast<std::size_t>(index)];
}

// 1 if an armed fault has fired since the last clear.
GLYPHORA_EXPORT int glyphora_fault_fired(void) { return state.fired ? 1 : 0; }

// The names of the sites, one per index, for tests that sweep all of them.
GLYPHORA_EXPORT const char* glyphora_fault_site_name(int index) {
    return index >= 0 && static_cast<std::size_t>(index) < glyphora::capi::site_count
               ? glyphora::capi::site_names[index]
               : nullptr;
}
