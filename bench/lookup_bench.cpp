// The lookup alone, without the host: the dispatched lookup (what get_icon
// runs: the entry found, from which the Icon object is made), the plain walk
// over the parts (each answers a copy of the record), and one
// std::unordered_map lookup over the same keys (the record it holds), each for a miss and for a hit in the last part; the
// dispatched lookup of every key in turn; and
// the dispatched lookup of one text over and over, as the per-call
// benchmark calls get_icon: the hit and the miss text are taken from
// GLYPHORA_BENCH_HIT and GLYPHORA_BENCH_MISS (the last key and that key plus
// "x" when unset).
//
//   glyphora_lookup_bench [Google Benchmark flags]   times every case
//   glyphora_lookup_bench --count CASE N             runs CASE N times in
//       count_CASE(), for instruction counts under callgrind
//       (--toggle-collect=count_*); CASE is one of the names below.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalogue_gen/catalogue.hpp"
#include "catalogue_gen/generator.hpp"
#include "catalogue_gen/release.hpp"
#include "finder/lookup.hpp"

namespace {

using glyphora::icon::Icon;

struct Fixture {
    std::vector<std::string> keys;        // catalogue order
    std::vector<std::string_view> every;  // views of keys
    std::vector<std::string_view> part10; // the keys of the last part
    std::vector<std::string> misses;      // texts shaped like keys that are none
    std::vector<std::string> same_hit;    // one key, the same text on every call
    std::vector<std::string> same_miss;   // one text that is no key
    std::unordered_map<std::string_view, Icon> map;
};

const Fixture& fixture() {
    static const Fixture built = [] {
        std::ifstream in(GLYPHORA_CATALOGUE_DATA_FILE, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        const auto loaded = glyphora::catalogue_gen::load_catalogue(text.str());
        if (!in || !loaded.diagnostics.empty() || loaded.ordered.size() != glyphora::catalogue_gen::release::entries) {
            std::fprintf(stderr, "cannot load the catalogue from %s\n", GLYPHORA_CATALOGUE_DATA_FILE);
            std::exit(1);
        }
        Fixture f;
        for (const auto& entry : loaded.ordered) f.keys.push_back(entry.key());
        f.every.assign(f.keys.begin(), f.keys.end());
        const std::size_t last_part = glyphora::catalogue_gen::part_count_of(f.keys.size()) - 1;
        for (std::size_t i = last_part * glyphora::catalogue_gen::part_size; i < f.keys.size(); ++i) {
            f.part10.push_back(f.keys[i]);
        }
        // Every 23rd key, cut short, extended or with its last letter changed.
        for (std::size_t i = 0; i < f.keys.size(); i += 23) {
            std::string miss = f.keys[i];
            switch (i % 3) {
            case 0: miss += 'x'; break;
            case 1: miss.back() = miss.back() == 'q' ? 'j' : 'q'; break;
            default: {
                const std::size_t slug = miss.find('/') + 1;
                miss = miss.substr(0, slug) + "x" + miss.substr(slug);
                break;
            }
            }
            f.misses.push_back(miss);
        }
        const char* hit = std::getenv("GLYPHORA_BENCH_HIT");
        const char* miss = std::getenv("GLYPHORA_BENCH_MISS");
        f.same_hit = {hit != nullptr ? std::string(hit) : f.keys.back()};
        f.same_miss = {miss != nullptr ? std::string(miss) : f.keys.back() + "x"};
        if (!glyphora::finder::find_icon_in_order(f.same_hit[0]) || glyphora::finder::find_icon_in_order(f.same_miss[0])) {
            std::fprintf(stderr, "GLYPHORA_BENCH_HIT must be a key and GLYPHORA_BENCH_MISS must not: %s, %s\n",
                         f.same_hit[0].c_str(), f.same_miss[0].c_str());
            std::exit(1);
        }
        for (const std::string& key : f.keys) f.map.emplace(key, *glyphora::finder::find_icon_in_order(key));
        for (const std::string& miss : f.misses) {
            if (f.map.contains(miss) || glyphora::finder::find_icon_in_order(miss)) {
                std::fprintf(stderr, "a miss text is a key: %s\n", miss.c_str());
                std::exit(1);
            }
        }
        return f;
    }();
    return built;
}

// What get_icon runs: the entry whose key the text is, or nullptr; the
// Icon object is made from the entry itself.
const glyphora::icon::PackedIcon* by_dispatch(std::string_view key) { return glyphora::finder::find_entry(key); }
std::optional<Icon> by_walk(std::string_view key) { return glyphora::finder::find_icon_in_order(key); }
// The map's counterpart: the record it holds for the key, or nullptr.
const Icon* by_map(std::string_view key) {
    const auto& map = fixture().map;
    auto found = map.find(key);
    if (found == map.end()) return nullptr;
    return &found->second;
}

// The texts in turn, round and round. A wrap, not `i % size`: a division
// per lookup would cost as much as a miss.
template <class Texts>
class Cycle {
public:
    explicit Cycle(const Texts& texts) : texts_(texts) {}
    std::string_view next() {
        std::string_view text = texts_[at_];
        if (++at_ == texts_.size()) at_ = 0;
        return text;
    }

private:
    const Texts& texts_;
    std::size_t at_ = 0;
};

template <auto Lookup, class Texts>
void run(benchmark::State& state, const Texts& texts) {
    Cycle cycle(texts);
    for (auto _ : state) {
        auto found = Lookup(cycle.next());
        benchmark::DoNotOptimize(found);
    }
}

void dispatch_miss(benchmark::State& s) { run<by_dispatch>(s, fixture().misses); }
void dispatch_hit_part10(benchmark::State& s) { run<by_dispatch>(s, fixture().part10); }
void dispatch_miss_same(benchmark::State& s) { run<by_dispatch>(s, fixture().same_miss); }
void dispatch_hit_same(benchmark::State& s) { run<by_dispatch>(s, fixture().same_hit); }
void dispatch_hit_every(benchmark::State& s) { run<by_dispatch>(s, fixture().every); }
void walk_miss(benchmark::State& s) { run<by_walk>(s, fixture().misses); }
void walk_hit_part10(benchmark::State& s) { run<by_walk>(s, fixture().part10); }
void map_miss(benchmark::State& s) { run<by_map>(s, fixture().misses); }
void map_hit_part10(benchmark::State& s) { run<by_map>(s, fixture().part10); }

BENCHMARK(dispatch_miss);
BENCHMARK(dispatch_hit_part10);
BENCHMARK(dispatch_miss_same);
BENCHMARK(dispatch_hit_same);
BENCHMARK(dispatch_hit_every);
BENCHMARK(map_miss);
BENCHMARK(map_hit_part10);
BENCHMARK(walk_miss);
BENCHMARK(walk_hit_part10);

// The counted loops: the same work as the timed ones, one function per case
// so that callgrind can collect inside it alone. The texts are views taken
// before the loop, walked with a pointer, so that the loop itself costs a
// few instructions a lookup; `loop_only` counts them, a lookup that does
// nothing but return.
template <auto Lookup, class Texts>
__attribute__((noinline)) void count(const Texts& texts, long n) {
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    const std::string_view* const first = views.data();
    const std::string_view* const end = first + views.size();
    const std::string_view* at = first;
    for (long i = 0; i < n; ++i) {
        auto found = Lookup(*at);
        benchmark::DoNotOptimize(found);
        if (++at == end) at = first;
    }
}

__attribute__((noinline)) const glyphora::icon::PackedIcon* nothing(std::string_view) {
    benchmark::ClobberMemory();
    return nullptr;
}

extern "C" {
__attribute__((noinline)) void count_dispatch_miss(long n) { count<by_dispatch>(fixture().misses, n); }
__attribute__((noinline)) void count_dispatch_hit_part10(long n) { count<by_dispatch>(fixture().part10, n); }
__attribute__((noinline)) void count_dispatch_hit_every(long n) { count<by_dispatch>(fixture().every, n); }
__attribute__((noinline)) void count_dispatch_miss_same(long n) { count<by_dispatch>(fixture().same_miss, n); }
__attribute__((noinline)) void count_dispatch_hit_same(long n) { count<by_dispatch>(fixture().same_hit, n); }
__attribute__((noinline)) void count_loop_only(long n) { count<nothing>(fixture().same_hit, n); }
__attribute__((noinline)) void count_map_miss(long n) { count<by_map>(fixture().misses, n); }
__attribute__((noinline)) void count_map_hit_part10(long n) { count<by_map>(fixture().part10, n); }
__attribute__((noinline)) void count_walk_miss(long n) { count<by_walk>(fixture().misses, n); }
__attribute__((noinline)) void count_walk_hit_part10(long n) { count<by_walk>(fixture().part10, n); }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == "--count") {
        const std::string_view name = argv[2];
        const long n = std::atol(argv[3]);
        fixture();  // built before the counted call
        if (name == "dispatch_miss") count_dispatch_miss(n);
        else if (name == "dispatch_hit_part10") count_dispatch_hit_part10(n);
        else if (name == "dispatch_hit_every") count_dispatch_hit_every(n);
        else if (name == "dispatch_miss_same") count_dispatch_miss_same(n);
        else if (name == "loop_only") count_loop_only(n);
        else if (name == "dispatch_hit_same") count_dispatch_hit_same(n);
        else if (name == "map_miss") count_map_miss(n);
        else if (name == "map_hit_part10") count_map_hit_part10(n);
        else if (name == "walk_miss") count_walk_miss(n);
        else if (name == "walk_hit_part10") count_walk_hit_part10(n);
        else {
            std::fprintf(stderr, "unknown case %s\n", argv[2]);
            return 2;
        }
        return 0;
    }
    fixture();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
