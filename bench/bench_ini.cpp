// A page-sized batch on a large configuration file: 200 keys read and
// written on a 5,000-line file, with the editor (one parse, one write) and,
// for comparison, with the per-key calls (a parse and a write per key).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cfg/ini.h"
#include "cfg/numbers.h"

namespace {

constexpr int kSections = 250, kKeysPerSection = 18;  // 250 * (1 + 18 + 1) = 5,000 lines
constexpr int kBatch = 200;

struct Fixture {
    std::string path;
    std::vector<std::pair<std::string, std::string>> keys;  // section, key
    Fixture() {
        path = (std::filesystem::temp_directory_path() / "qv_bench_ini.cfg").string();
        std::ofstream f(path, std::ios::binary);
        for (int s = 0; s < kSections; ++s) {
            f << "[SEC" << s << "]\r\n";
            for (int k = 0; k < kKeysPerSection; ++k) f << "key" << k << "=" << s * 100 + k << ",1,2,3,4,5,6,7\r\n";
            f << "\r\n";
        }
        // Spread over the whole file; every tenth key is new to its section.
        for (int i = 0; i < kBatch; ++i) {
            const int s = (i * 37) % kSections;
            keys.emplace_back("sec" + std::to_string(s),
                              i % 10 == 9 ? "new" + std::to_string(i) : "KEY" + std::to_string(i % kKeysPerSection));
        }
    }
    ~Fixture() { std::remove(path.c_str()); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_EditorBatch(benchmark::State& state) {
    auto& fx = fixture();
    int round = 0;
    for (auto _ : state) {
        qv::cfg::IniFile ini(fx.path);
        std::int32_t sum = 0;
        for (const auto& [s, k] : fx.keys) sum += ini.getInt(s, k, 0);
        benchmark::DoNotOptimize(sum);
        ++round;
        for (const auto& [s, k] : fx.keys) ini.setInt(s, k, round);
        if (!ini.save()) state.SkipWithError("save failed");
    }
    state.SetItemsProcessed(state.iterations() * kBatch * 2);
}

void BM_EditorParseOnly(benchmark::State& state) {
    auto& fx = fixture();
    for (auto _ : state) {
        qv::cfg::IniFile ini(fx.path);
        benchmark::DoNotOptimize(ini.hasSection("SEC0"));
    }
}

void BM_PerKeyCalls(benchmark::State& state) {
    auto& fx = fixture();
    int round = 0;
    for (auto _ : state) {
        std::int32_t sum = 0;
        for (const auto& [s, k] : fx.keys)
            sum += qv::cfg::StrToInt32(qv::cfg::GetPrivateProfileString(fx.path, s, k, "0"));
        benchmark::DoNotOptimize(sum);
        ++round;
        for (const auto& [s, k] : fx.keys) qv::cfg::WritePrivateProfileInt(fx.path, s, k, round);
    }
    state.SetItemsProcessed(state.iterations() * kBatch * 2);
}

}  // namespace

BENCHMARK(BM_EditorParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorBatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerKeyCalls)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
