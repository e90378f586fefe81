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

struct FaultState {
    std::array<long, site_count> calls{};
    int armed_site = -1;
    long armed_occurrence = 0;
    int raise_kind = 0;  // 0: no exception, 1: RuntimeError, 2: TypeError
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
    if (state.armed_site != static_cast<int>(index) || call != state.armed_occurrence) return false;
    state.armed_site = -1;
    state.fired = true;
    if (state.raise_kind == 1) {
        PyErr_Format(PyExc_RuntimeError, "injected fault in %s", site_names[index]);
    } else if (state.raise_kind == 2) {
        PyErr_Format(PyExc_TypeError, "injected fault in %s", site_names[index]);
    }
    return true;
}

}  // namespace glyphora::capi

using glyphora::capi::state;

// Clears the counters and arms `site` to fail at its `occurrence`th call
// (counted from 1). Returns 0, or -1 for an unknown site or occurrence.
GLYPHORA_EXPORT int glyphora_fault_arm(const char* site, long occurrence, int raise_kind) {
    const int index = glyphora::capi::site_index(site);
    if (index < 0 || occurrence < 1 || raise_kind < 0 || raise_kind > 2) return -1;
    state = {};
    state.armed_site = index;
    state.armed_occurrence = occurrence;
    state.raise_kind = raise_kind;
    return 0;
}

// Disarms and clears the counters.
GLYPHORA_EXPORT void glyphora_fault_clear(void) { state = {}; }

// Calls of `site` since the last arm or clear; -1 for an unknown site.
GLYPHORA_EXPORT long glyphora_fault_calls(const char* site) {
    const int index = glyphora::capi::site_index(site);
    return index < 0 ? -1 : state.calls[static_cast<std::size_t>(index)];
}

// 1 if the armed fault has fired since it was armed.
GLYPHORA_EXPORT int glyphora_fault_fired(void) { return state.fired ? 1 : 0; }

// The names of the sites, one per index, for tests that sweep all of them.
GLYPHORA_EXPORT const char* glyphora_fault_site_name(int index) {
    return index >= 0 && static_cast<std::size_t>(index) < glyphora::capi::site_count
               ? glyphora::capi::site_names[index]
               : nullptr;
}
