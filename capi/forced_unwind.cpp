// Forced unwinds pass through the module's frames as through C frames.
//
// A host may end a thread while it runs inside a module call: CPython ends a
// daemon thread that wants the interpreter lock back while the interpreter
// is finalising with pthread_exit, a forced unwind from deep inside a host
// call (for instance a Python __getattribute__ that sleeps while get_icon
// reads a type name). The host's own C frames on that stack have no unwind
// actions: the unwinder steps over them, nothing they hold is released and
// the thread ends. The module's C++ frames would instead run their cleanups
// (releasing Python references without the interpreter lock, while the
// interpreter is being torn down), meet the boundary's catch-all and its
// noexcept, and end the process; and the statically linked C++ runtime,
// whose unwinder never ran, cannot even take part in a forced unwind begun
// by the system's unwinder (it aborts in _Unwind_SetGR).
//
// The link wraps the C++ personality routine (-Wl,--wrap=__gxx_personality_v0)
// with the one below. For a forced unwind it steps over the frame and asks
// for no landing pad, so the module's frames behave exactly like the host's:
// no cleanup runs, no handler catches, and the context of the system's
// unwinder is never touched by the static runtime. Every other unwind (the
// module's own internal errors) goes to the C++ personality unchanged.

#include <unwind.h>

#if defined(__ARM_EABI_UNWINDER__)

extern "C" _Unwind_Reason_Code __real___gxx_personality_v0(_Unwind_State state, _Unwind_Control_Block* exception,
                                                            _Unwind_Context* context);

extern "C" _Unwind_Reason_Code __wrap___gxx_personality_v0(_Unwind_State state, _Unwind_Control_Block* exception,
                                                            _Unwind_Context* context) {
    if ((state & _US_FORCE_UNWIND) != 0) {
        // On ARM the personality routine unwinds its frame itself.
        if (__gnu_unwind_frame(exception, context) != _URC_OK) return _URC_FAILURE;
        return _URC_CONTINUE_UNWIND;
    }
    return __real___gxx_personality_v0(state, exception, context);
}

#else

extern "C" _Unwind_Reason_Code __real___gxx_personality_v0(int version, _Unwind_Action actions,
                                                            _Unwind_Exception_Class exception_class,
                                                            _Unwind_Exception* exception, _Unwind_Context* context);

extern "C" _Unwind_Reason_Code __wrap___gxx_personality_v0(int version, _Unwind_Action actions,
                                                            _Unwind_Exception_Class exception_class,
                                                            _Unwind_Exception* exception, _Unwind_Context* context) {
    if ((actions & _UA_FORCE_UNWIND) != 0) return _URC_CONTINUE_UNWIND;
    return __real___gxx_personality_v0(version, actions, exception_class, exception, context);
}

#endif
