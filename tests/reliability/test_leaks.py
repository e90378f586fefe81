"""A million calls leave nothing behind: the resident set does not grow
after a warm-up, and on CPython the reference counts of None, the Icon class
and the module are where they were."""

import gc
import os
import sys

import pytest

from conftest import CATALOGUE, counts_around, is_cpython, report, scale

CALLS = 1_000_000
# Pages come and go with the allocator's arenas; a leak of one Icon object
# or one attribute's str per call would be far above this.
RSS_TOLERANCE = 8 * 1024 * 1024
# armhf CPython 3.11 (under qemu-arm) moves None's count by a few over such a
# run of pure Python code too, with the module never imported; a reference lost or
# leaked once in a thousand calls would move it by a hundred or more.
NONE_DRIFT = 16


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def churn(gfp, calls):
    """get_icon hits and misses, and attribute reads on the results and on
    the module constants."""
    get_icon = gfp.get_icon
    keys = [entry.key for entry in CATALOGUE]
    constants = [getattr(gfp, entry.constant) for entry in CATALOGUE[::7]]
    count = len(keys)
    checked = 0
    for i in range(calls // 2):  # two get_icon calls each
        icon = get_icon(keys[i % count])
        checked += len(icon.svg) + icon.width + icon.last_modified
        checked += get_icon(keys[i % count] + "x") is None
        constant = constants[i % len(constants)]
        checked += len(constant.label) + len(constant.slug) + constant.height
        checked += len(repr(constant)) + len(constant.family)
    return checked


def settled_rss():
    for _ in range(3):
        gc.collect()
    return resident_bytes()


def test_a_million_calls_do_not_grow_the_resident_set(gfp):
    calls = int(CALLS * scale())
    churn(gfp, calls // 5)  # warm-up: caches, arenas, the JIT
    before = settled_rss()
    assert churn(gfp, calls) > 0
    grown = settled_rss() - before
    report("rss", {"get_icon_calls": calls, "rss_before": before, "rss_growth": grown})
    assert grown < RSS_TOLERANCE, f"resident set grew by {grown / 1e6:.1f} MB over {calls} calls"


@pytest.mark.skipif(not is_cpython(), reason="reference counts are CPython's")
def test_reference_counts_are_unchanged(gfp):
    churn(gfp, 10_000)
    none, icon, module = counts_around(
        [lambda: sys.getrefcount(None), lambda: sys.getrefcount(gfp.Icon), lambda: sys.getrefcount(gfp)],
        lambda: churn(gfp, int(CALLS * scale())))
    report("refcounts", {"none": [none[0], none[2]], "icon": [icon[0], icon[2]], "module": [module[0], module[2]]})
    assert abs(none[2] - none[0]) <= NONE_DRIFT, none
    assert icon[2] == icon[0], icon
    assert module[2] == module[0], module
