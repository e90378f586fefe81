#pragma once
// The catalogue read from the project's icon data by the generator's own
// library, for tests that hold generated code against it.

#include <span>
#include <string>

#include "catalogue_gen/catalogue.hpp"

namespace glyphora::catalogue_test {

// The data file's text, read once.
const std::string& reference_data();

// The whole catalogue in catalogue order. Ends the test program with the
// diagnostics if the data breaks a rule.
std::span<const catalogue_gen::Entry> reference_catalogue();

}  // namespace glyphora::catalogue_test
