#pragma once
// The one place that includes the host's C-API header.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
