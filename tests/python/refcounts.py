"""Reference counts read around an action, for the tests that hold the
module's references to account (by sys.getrefcount on CPython, or by a
native probe on any interpreter). The counts are read into plain lists: an
assert statement's own temporaries would hold references of their own."""


def counts_around(counters, action, settle=None):
    """Reads each count of `counters` (functions that read one count each)
    before `action()`, while its result is held and after the result is
    dropped: one (before, holding, after) per counter. `settle`, if given,
    runs before the first and before the last reading (a collection, for a
    host that drops references only when it collects)."""
    if settle is not None:
        settle()
    before = [count() for count in counters]
    result = action()
    holding = [count() for count in counters]
    del result
    if settle is not None:
        settle()
    after = [count() for count in counters]
    return list(zip(before, holding, after))
