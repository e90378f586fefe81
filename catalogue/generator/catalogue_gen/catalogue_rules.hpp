#pragma once
// The rules of the catalogue as a whole: its counts, the families that share
// a slug, the widths table, the distinct times, the svg totals and extremes,
// the most keys of one length that a lookup part holds and the first and
// last key of every part. None of them belongs to a single row, so every
// problem carries line 0.

#include <span>

#include "catalogue_gen/catalogue.hpp"
#include "catalogue_gen/diagnostic.hpp"

namespace glyphora::catalogue_gen {

// `ordered` is the whole catalogue in catalogue order.
Diagnostics check_catalogue(std::span<const Entry> ordered);

}  // namespace glyphora::catalogue_gen
