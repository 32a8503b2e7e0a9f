// Finds the groups of cores that share a cache (a virtual machine's topology often hides them):
// the time one cache line takes from one core to another, for every pair, and the groups of cores
// whose pairs are far faster than the rest. The ring benchmark pins its writers by these groups.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

namespace {

alignas(64) std::atomic<int> g_ball{0};

void pin(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// One way of a line between cores `a` and `b`, in nanoseconds: half of a round trip of a counter
// that each side raises when it sees the other's value.
double oneWay(int a, int b) {
    constexpr int kRounds = 20000;
    g_ball = 0;
    std::thread other([b] {
        pin(b);
        for (int i = 0; i < kRounds; ++i) {
            while (g_ball.load(std::memory_order_acquire) != 2 * i + 1) {
            }
            g_ball.store(2 * i + 2, std::memory_order_release);
        }
    });
    pin(a);
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
        g_ball.store(2 * i + 1, std::memory_order_release);
        while (g_ball.load(std::memory_order_acquire) != 2 * i + 2) {
        }
    }
    const auto t1 = std::chrono::steady_clock::now();
    other.join();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / kRounds / 2;
}

} // namespace

int main() {
    const int n = static_cast<int>(std::thread::hardware_concurrency());
    std::vector<double> ns(static_cast<std::size_t>(n * n), 0);
    auto at = [&](int a, int b) -> double& { return ns[static_cast<std::size_t>(a * n + b)]; };
    // The fastest of five tries each way, and the faster way: other programs on a shared machine
    // only ever make a pair look slower.
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b) {
            double best = 1e18;
            for (int k = 0; k < 5; ++k)
                best = std::min({best, oneWay(a, b), oneWay(b, a)});
            at(a, b) = at(b, a) = best;
        }
    std::printf("one way of a cache line between cores, ns (fastest of 5 tries each way)\n    ");
    for (int b = 0; b < n; ++b)
        std::printf("%5d", b);
    std::printf("\n");
    std::vector<double> pairs;
    for (int a = 0; a < n; ++a) {
        std::printf("%4d", a);
        for (int b = 0; b < n; ++b) {
            if (a == b)
                std::printf("    -");
            else
                std::printf("%5.0f", at(a, b));
            if (b > a)
                pairs.push_back(at(a, b));
        }
        std::printf("\n");
    }
    if (pairs.empty())
        return 0;
    std::sort(pairs.begin(), pairs.end());
    const double median = pairs[pairs.size() / 2];
    // Cores closer than half the median pair are one group (joined through any such pair).
    const double near = median / 2;
    std::vector<int> group(static_cast<std::size_t>(n));
    std::iota(group.begin(), group.end(), 0);
    auto root = [&](int c) {
        while (group[static_cast<std::size_t>(c)] != c)
            c = group[static_cast<std::size_t>(c)];
        return c;
    };
    std::printf("median pair %.0f ns; near pairs (below %.0f ns):", median, near);
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b)
            if (at(a, b) < near) {
                std::printf(" %d-%d (%.0f)", a, b, at(a, b));
                group[static_cast<std::size_t>(root(b))] = root(a);
            }
    // A virtual machine's cores may move between the host's groups while this runs, which shows
    // as near pairs that do not join up (a near b, a near c, b far from c).
    std::printf("\ngroups:");
    for (int r = 0; r < n; ++r) {
        if (root(r) != r)
            continue;
        std::printf(" {");
        const char* sep = "";
        for (int c = 0; c < n; ++c)
            if (root(c) == r) {
                std::printf("%s%d", sep, c);
                sep = ",";
            }
        std::printf("}");
    }
    std::printf("\n");
    return 0;
}
