// The conversion core inside one process: the rules on a 1 MiB image, and
// Open followed by Chang through the actions, on a tmpfs and on the disk.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "save_fixture.h"
#include "tests/unit/scripted_view.h"

namespace {

void BM_Examine(benchmark::State& state) {
    const SaveImage image = ConvertibleImage();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Examine(image));
    }
}
BENCHMARK(BM_Examine);

void BM_Convert(benchmark::State& state) {
    SaveImage image = ConvertibleImage();
    for (auto _ : state) {
        Convert(image);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Convert);

// Examine and Convert as Open does them, on a freshly zeroed image each time.
void BM_ZeroExamineConvert(benchmark::State& state) {
    auto image = std::make_unique<SaveImage>();
    const SaveImage save = ConvertibleImage();
    for (auto _ : state) {
        image->fill(0);
        std::copy(save.begin(), save.begin() + 0x100, image->begin());
        if (Examine(*image) == Outcome::Convertible) Convert(*image);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * ImageSize);
}
BENCHMARK(BM_ZeroExamineConvert);

// The folder to work in: $SORVANTA_BENCH_TMPFS or $SORVANTA_BENCH_DISK.
std::string Folder(const char* variable, const char* fallback) {
    const char* dir = std::getenv(variable);
    return dir && *dir ? dir : fallback;
}

void OpenChang(benchmark::State& state, const std::string& folder) {
    const std::string input = folder + "/bench-" + std::to_string(getpid()) + ".sav";
    if (!WriteSave(input)) {
        state.SkipWithError(("cannot write " + input).c_str());
        return;
    }
    for (auto _ : state) {
        ConversionState conversion;
        ScriptedView view;
        const std::string said = view.OpenAndChang(conversion, input);
        if (!said.empty()) {
            state.SkipWithError(said.c_str());
            break;
        }
    }
    std::remove(input.c_str());
    std::remove((input + ".chang").c_str());
}

void BM_OpenChang_tmpfs(benchmark::State& state) { OpenChang(state, Folder("SORVANTA_BENCH_TMPFS", "/dev/shm")); }
void BM_OpenChang_disk(benchmark::State& state) { OpenChang(state, Folder("SORVANTA_BENCH_DISK", ".")); }
BENCHMARK(BM_OpenChang_tmpfs)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenChang_disk)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
