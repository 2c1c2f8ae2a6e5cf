// What the About window's speed figure costs at every start: the measurement run ten
// times, its figures and its times.
//
//   build/tests/bench/bench_speed_figure
#include "aux/processor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

int main() {
    std::vector<double> ms;
    std::vector<unsigned> mhz;
    for (int i = 0; i < 10; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        mhz.push_back(processor::measureSpeedMhz());
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    std::sort(ms.begin(), ms.end());
    auto [lo, hi] = std::minmax_element(mhz.begin(), mhz.end());
    std::printf("speed figure: %u to %u MHz; %.2f ms median, %.2f ms at most\n", *lo, *hi,
                ms[ms.size() / 2], ms.back());
    return 0;
}
