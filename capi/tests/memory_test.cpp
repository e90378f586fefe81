// The module's allocation functions: every form of operator new gives a
// block of at least the size asked for, at the alignment asked for, that
// its delete takes back; running out of memory ends the process with the
// size that was asked for.

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// One form of operator new with the delete that matches it.
struct Form {
    const char* name;
    std::size_t alignment;  // 0: the default alignment of operator new
    void* (*allocate)(std::size_t size, std::size_t alignment);
    void (*release)(void* memory, std::size_t size, std::size_t alignment);
};

std::align_val_t align(std::size_t alignment) { return static_cast<std::align_val_t>(alignment); }

const std::vector<Form>& forms() {
    static const std::vector<Form> all = [] {
        std::vector<Form> list = {
            {"new / delete", 0, [](std::size_t s, std::size_t) { return ::operator new(s); },
             [](void* m, std::size_t, std::size_t) { ::operator delete(m); }},
            {"new / sized delete", 0, [](std::size_t s, std::size_t) { return ::operator new(s); },
             [](void* m, std::size_t s, std::size_t) { ::operator delete(m, s); }},
            {"new[] / delete[]", 0, [](std::size_t s, std::size_t) { return ::operator new[](s); },
             [](void* m, std::size_t, std::size_t) { ::operator delete[](m); }},
            {"new[] / sized delete[]", 0, [](std::size_t s, std::size_t) { return ::operator new[](s); },
             [](void* m, std::size_t s, std::size_t) { ::operator delete[](m, s); }},
            {"nothrow new", 0, [](std::size_t s, std::size_t) { return ::operator new(s, std::nothrow); },
             [](void* m, std::size_t, std::size_t) { ::operator delete(m); }},
            {"nothrow new[]", 0, [](std::size_t s, std::size_t) { return ::operator new[](s, std::nothrow); },
             [](void* m, std::size_t, std::size_t) { ::operator delete[](m); }},
        };
        // Over-aligned: above malloc's own alignment, up to a page.
        for (const std::size_t a : {std::size_t{32}, std::size_t{64}, std::size_t{256}, std::size_t{4096}}) {
            list.push_back({"aligned new / delete", a,
                            [](std::size_t s, std::size_t al) { return ::operator new(s, align(al)); },
                            [](void* m, std::size_t, std::size_t al) { ::operator delete(m, align(al)); }});
            list.push_back({"aligned new / sized delete", a,
                            [](std::size_t s, std::size_t al) { return ::operator new(s, align(al)); },
                            [](void* m, std::size_t s, std::size_t al) { ::operator delete(m, s, align(al)); }});
            list.push_back({"aligned new[] / delete[]", a,
                            [](std::size_t s, std::size_t al) { return ::operator new[](s, align(al)); },
                            [](void* m, std::size_t, std::size_t al) { ::operator delete[](m, align(al)); }});
            list.push_back({"aligned new[] / sized delete[]", a,
                            [](std::size_t s, std::size_t al) { return ::operator new[](s, align(al)); },
                            [](void* m, std::size_t s, std::size_t al) { ::operator delete[](m, s, align(al)); }});
        }
        return list;
    }();
    return all;
}

TEST(Memory, EveryFormGivesAWholeBlockAtItsAlignment) {
    // Sizes below, at and above each alignment, and zero, which must still
    // give distinct blocks.
    const std::vector<std::size_t> sizes = {0, 1, 31, 32, 33, 63, 64, 65, 1000, 4095, 4096, 4097, 100000};
    for (const Form& form : forms()) {
        const std::size_t alignment = form.alignment != 0 ? form.alignment : __STDCPP_DEFAULT_NEW_ALIGNMENT__;
        SCOPED_TRACE(std::string(form.name) + ", alignment " + std::to_string(alignment));
        std::vector<std::pair<void*, std::size_t>> held;
        std::set<void*> distinct;
        // Several blocks of each size, so that one that is aligned by chance
        // does not hide a form that ignores its alignment.
        for (int round = 0; round < 4; ++round) {
            for (const std::size_t size : sizes) {
                void* memory = form.allocate(size, form.alignment);
                ASSERT_NE(memory, nullptr) << size << " bytes";
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % alignment, 0u) << size << " bytes";
                EXPECT_GE(malloc_usable_size(memory), size) << size << " bytes";
                EXPECT_TRUE(distinct.insert(memory).second) << size << " bytes: a block given out twice";
                std::memset(memory, 0xa5, size);
                held.emplace_back(memory, size);
            }
        }
        for (const auto& [memory, size] : held) form.release(memory, size, form.alignment);
    }
}

TEST(MemoryDeathTest, ExhaustionEndsTheProcessNamingTheSize) {
    const std::size_t huge = std::numeric_limits<std::size_t>::max() / 2;
    const std::string expected = "out of memory: " + std::to_string(huge) + " bytes requested";
    EXPECT_DEATH({ static_cast<void>(::operator new(huge)); }, expected);
    EXPECT_DEATH({ static_cast<void>(::operator new(huge, std::nothrow)); }, expected);
    EXPECT_DEATH({ static_cast<void>(::operator new[](huge)); }, expected);
    EXPECT_DEATH({ static_cast<void>(::operator new(huge, std::align_val_t{64})); }, expected);
}

TEST(MemoryDeathTest, AnAlignedSizeThatCannotBeRoundedUpIsExhaustion) {
    // Rounded up to the alignment, these sizes wrap around to a few bytes;
    // a block of that size must not be given out for them.
    const std::size_t max = std::numeric_limits<std::size_t>::max();
    for (const std::size_t size : {max, max - 1, max - 62}) {
        const std::string expected = "out of memory: " + std::to_string(size) + " bytes requested";
        EXPECT_DEATH({ static_cast<void>(::operator new(size, std::align_val_t{64})); }, expected) << size;
        EXPECT_DEATH({ static_cast<void>(::operator new[](size, std::align_val_t{64})); }, expected) << size;
    }
}

}  // namespace
