// The module's allocation functions: ordinary allocations work, and running
// out of memory ends the process with the size that was asked for.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

TEST(Memory, OrdinaryAllocationsWork) {
    std::vector<std::string> texts(100, std::string(1000, 'x'));
    EXPECT_EQ(texts[99].size(), 1000u);
    auto aligned = std::make_unique<std::aligned_storage_t<64, 64>>();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(aligned.get()) % 64, 0u);
}

TEST(MemoryDeathTest, ExhaustionEndsTheProcessNamingTheSize) {
    const std::size_t huge = std::numeric_limits<std::size_t>::max() / 2;
    const std::string expected = "out of memory: " + std::to_string(huge) + " bytes requested";
    EXPECT_DEATH({ static_cast<void>(::operator new(huge)); }, expected);
    EXPECT_DEATH({ static_cast<void>(::operator new(huge, std::nothrow)); }, expected);
}

}  // namespace
