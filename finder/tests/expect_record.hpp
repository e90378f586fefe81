#pragma once
// The check that a record the finder gives back holds its catalogue entry's
// seven fields, shared by the tests of the parts and of the text pools.

#include <gtest/gtest.h>

#include "catalogue_gen/catalogue.hpp"
#include "icon/icon.hpp"

namespace glyphora::catalogue_test {

inline void expect_record(const icon::Icon& record, const catalogue_gen::Entry& entry) {
    EXPECT_EQ(record.svg, entry.svg);
    EXPECT_EQ(record.slug, entry.slug);
    EXPECT_EQ(record.last_modified, entry.last_modified);
    EXPECT_EQ(record.family, catalogue_gen::family_name(entry.family));
    EXPECT_EQ(record.width, entry.width);
    EXPECT_EQ(record.height, entry.height);
    EXPECT_EQ(record.label, entry.label);
}

}  // namespace glyphora::catalogue_test
