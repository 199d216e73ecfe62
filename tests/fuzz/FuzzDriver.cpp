// The fuzz driver for compilers without libFuzzer: feeds a target random inputs and mutations of
// its seed inputs for a bounded time. It takes libFuzzer's main options, so one test command works
// with both: -max_total_time=S -runs=N -timeout=S -max_len=N -seed=N, then seed folders or files.
// A crash or sanitizer report saves the input as crash-<n> in the current folder; an input that
// runs longer than the time-out is saved as timeout-<n> and ends the run with exit code 70.

#include <sanitizer/common_interface_defs.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// Replays the seed inputs first, then runs random or mutated inputs on the main thread until the
// time or run limit is reached. Each input is copied into the shared g_current and stamped in
// g_startedNs before the target is called, so that a crash callback or the watchdog thread can
// save the bytes being run. Mutator makes the new inputs from a pool that begins as the seeds and
// takes in some of its own results. There is no coverage feedback, so what enters the pool is left
// to chance.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Weak, so a target without this function still links; its address is then null, which main()
// tests before calling.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// The input being run, for the crash report; never freed, since the leak check at exit may still
// report through onDeath().
Bytes& g_current = *new Bytes;
std::atomic<int64_t> g_startedNs{0}; // when it started; 0 between inputs
// Set by main() after the last input; watch() looks at it between sleeps and returns.
std::atomic<bool> g_finished{false};

// Writes g_current under the prefix and the process id, so several drivers running in one folder
// keep their files apart.
void save(const char* prefix)
{
    const std::string name = std::string(prefix) + "-" + std::to_string(getpid());
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(g_current.data()), std::streamsize(g_current.size()));
    std::fprintf(stderr, "fuzz driver: input of %zu bytes saved as %s\n", g_current.size(), name.c_str());
}

// Called by the sanitizer runtime just before it ends the process, while g_current still holds the
// input that was running.
void onDeath()
{
    save("crash");
}

// Uses the steady clock, so setting the system time cannot fake or hide a time-out.
int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Runs on its own thread and polls every 50 ms, so an overrun is noticed up to about 50 ms late.
void watch(double timeoutSeconds)
{
    while (!g_finished) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Read once into a local: the main thread may reset it to 0 between the test and the
        // subtraction.
        const int64_t started = g_startedNs;
        if (started != 0 && double(nowNs() - started) / 1e9 > timeoutSeconds) {
            std::fprintf(stderr, "fuzz driver: an input ran longer than %.1f s\n", timeoutSeconds);
            save("timeout");
            std::fflush(stderr);
            // The main thread is still inside the target, so the process ends at once, without
            // exit handlers or destructors.
            _exit(70);
        }
    }
}

// Adds a file as one seed, or the regular files directly inside a folder; subfolders are not
// entered. A path that cannot be opened adds nothing, while an empty file adds an empty seed.
void readSeeds(const std::string& path, std::vector<Bytes>& seeds)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::is_directory(path, error)) {
        for (const auto& entry : fs::directory_iterator(path, error))
            if (entry.is_regular_file())
                readSeeds(entry.path().string(), seeds);
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (in)
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Mutator
{
public:
    Mutator(uint64_t seed, size_t maxLength) : m_random(seed), m_maxLength(maxLength) {}

    // Uniform in 0 to n - 1. For n of 0 it gives 0, since n - 1 would wrap round to the largest
    // size_t.
    size_t below(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(m_random); }

    // One time in three a byte from the table, otherwise any of the 256 values, so edge values and
    // date or number punctuation turn up far more often than by chance.
    uint8_t interestingByte()
    {
        static const uint8_t bytes[] = {0, 1, 0x7f, 0x80, 0xff, ' ', '.', '/', ':', '-', '+', '0', '9', '_'};
        return below(3) == 0 ? bytes[below(sizeof bytes)] : uint8_t(below(256));
    }

    Bytes fresh()
    {
        // The + 1 makes both the empty input and one of exactly m_maxLength bytes possible.
        Bytes bytes(below(m_maxLength + 1));
        for (auto& byte : bytes)
            byte = interestingByte();
        return bytes;
    }

    // Applies one to four random changes in a row, each working on the result of the one before. A
    // change that needs bytes does nothing on an input that is too short.
    void mutate(Bytes& bytes, const std::vector<Bytes>& pool)
    {
        const size_t steps = 1 + below(4);
        for (size_t step = 0; step < steps; ++step) {
            switch (below(7)) {
            case 0: // flip a bit
                if (!bytes.empty())
                    bytes[below(bytes.size())] ^= uint8_t(1u << below(8));
                break;
            case 1: // set a byte
                if (!bytes.empty())
                    bytes[below(bytes.size())] = interestingByte();
                break;
            case 2: // insert bytes
                bytes.insert(bytes.begin() + std::ptrdiff_t(below(bytes.size() + 1)), 1 + below(4),
                             interestingByte());
                break;
            case 3: { // erase a range
                if (bytes.empty())
                    break;
                // Erases 1 to 8 bytes without passing the end: with 10 bytes and at = 7, three are
                // left, so below(3) gives 0 to 2 and one to three bytes go.
                const size_t at = below(bytes.size());
                bytes.erase(bytes.begin() + std::ptrdiff_t(at),
                            bytes.begin() +
                                std::ptrdiff_t(at + 1 + below(std::min<size_t>(8, bytes.size() - at))));
                break;
            }
            case 4: { // repeat a range
                if (bytes.empty())
                    break;
                const size_t at = below(bytes.size());
                const size_t length = 1 + below(std::min<size_t>(16, bytes.size() - at));
                // A copy is needed because a vector may not insert a range of its own elements.
                const Bytes piece(bytes.begin() + std::ptrdiff_t(at),
                                  bytes.begin() + std::ptrdiff_t(at + length));
                bytes.insert(bytes.begin() + std::ptrdiff_t(below(bytes.size() + 1)), piece.begin(),
                             piece.end());
                break;
            }
            case 5: { // splice in a piece of another input
                if (pool.empty())
                    break;
                const Bytes& other = pool[below(pool.size())];
                if (other.empty())
                    break;
                const size_t at = below(other.size());
                const size_t length = 1 + below(other.size() - at);
                bytes.insert(bytes.begin() + std::ptrdiff_t(below(bytes.size() + 1)),
                             other.begin() + std::ptrdiff_t(at), other.begin() + std::ptrdiff_t(at + length));
                break;
            }
            default: { // a 16- or 32-bit field set to an edge value
                if (bytes.size() < 4)
                    break;
                static const uint32_t values[] = {0,          1,           0x7fff,      0x8000, 0xffff,
                                                  0x7fffffff, 0x80000000u, 0xffffffffu, 60000,  65536};
                const uint32_t value = values[below(std::size(values))];
                // The offset is at most size - 4, so even the 4-byte write fits. On a
                // little-endian machine a 2-byte write takes the low half of the value, so 65536
                // writes 0 there.
                std::memcpy(&bytes[below(bytes.size() - 3)], &value, below(2) ? 2 : 4);
                break;
            }
            }
        }
        // Cut once, after all steps; in between, the input may grow past the limit.
        if (bytes.size() > m_maxLength)
            bytes.resize(m_maxLength);
    }

private:
    // Every random choice of the driver after the seed is drawn from this generator, so adding or
    // reordering a draw changes the inputs a given -seed produces.
    std::mt19937_64 m_random;
    size_t m_maxLength;
};

// Returns the number after "-name=", or the fallback when the argument is another option. For
// "-runs=500" and the name "runs" the prefix "-runs=" matches and 500 comes back.
double option(const std::string& argument, const char* name, double fallback)
{
    const std::string prefix = std::string("-") + name + "=";
    return argument.rfind(prefix, 0) == 0 ? std::atof(argument.c_str() + prefix.size()) : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    // A negative runs means no limit on the count.
    double maxTotalTime = 10, timeout = 1, runs = -1, maxLength = 256, seed = double(std::random_device{}());
    std::vector<Bytes> seeds;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("-", 0) == 0) {
            // Each argument is offered to all five options; those that don't match keep their
            // value, so an unknown option is ignored and the last of a repeated one counts.
            maxTotalTime = option(argument, "max_total_time", maxTotalTime);
            timeout = option(argument, "timeout", timeout);
            runs = option(argument, "runs", runs);
            maxLength = option(argument, "max_len", maxLength);
            seed = option(argument, "seed", seed);
        } else {
            readSeeds(argument, seeds);
        }
    }
    __sanitizer_set_death_callback(onDeath);
    std::thread watchdog(watch, timeout);

    Mutator mutator{uint64_t(seed), size_t(maxLength)};
    std::vector<Bytes> pool = seeds;
    uint64_t count = 0;
    double slowest = 0;
    const auto start = Clock::now();
    auto run = [&](const Bytes& input) {
        // The copy is made before the start time is set, so the watchdog never times an input that
        // is not yet in g_current.
        g_current = input;
        g_startedNs = nowNs();
        const int64_t began = g_startedNs;
        LLVMFuzzerTestOneInput(input.data(), input.size());
        slowest = std::max(slowest, double(nowNs() - began) / 1e6);
        g_startedNs = 0;
        ++count;
    };
    // The seeds all run, whatever the limits say; with -runs=0 the driver replays them and stops.
    for (const Bytes& input : seeds)
        run(input);
    while ((runs < 0 || double(count) < runs) &&
           std::chrono::duration<double>(Clock::now() - start).count() < maxTotalTime) {
        Bytes input;
        // Fresh bytes one time in five, and whenever there is nothing to mutate.
        if (pool.empty() || mutator.below(5) == 0) {
            input = mutator.fresh();
        } else {
            input = pool[mutator.below(pool.size())];
            mutator.mutate(input, pool);
        }
        run(input);
        // Keep a few of the mutated inputs as material for later mutations.
        if (mutator.below(64) == 0) {
            // The pool grows up to 256 entries; from then on a new input replaces a random one,
            // which may be a seed.
            if (pool.size() < 256)
                pool.push_back(std::move(input));
            else
                pool[mutator.below(pool.size())] = std::move(input);
        }
    }
    // Must come before the join, or watch() would loop for ever and join() never return.
    g_finished = true;
    watchdog.join();
    std::fprintf(stderr, "fuzz driver: %llu inputs in %.1f s (seed %.0f), %zu seeds, slowest input %.1f ms\n",
                 static_cast<unsigned long long>(count),
                 std::chrono::duration<double>(Clock::now() - start).count(), seed, seeds.size(), slowest);
    return 0;
}
