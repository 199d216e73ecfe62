/*
 * Takes clock and memory readings, reduces samples to summary figures and turns them into text and
 * back. addDistribution stores its figures in a Metrics map, print writes that map as lines, and
 * parse rebuilds a map from such text, to the six decimals printed. A peak for one phase alone
 * needs resetPeak before the phase and statusKb after it.
 */
#include "bench/Measure.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numeric>
#include <sstream>

namespace Measure {

double nowUs()
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void syncToDisk(const std::string& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

void dropFromPageCache(const std::string& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Offset 0 with length 0 covers the whole file.
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

long statusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t keyLength = std::strlen(key);
    while (std::getline(status, line)) {
        // The colon test demands the whole name, so a key that is only the beginning of a longer
        // name does not match.
        if (line.compare(0, keyLength, key) == 0 && line.size() > keyLength && line[keyLength] == ':')
            return std::strtol(line.c_str() + keyLength + 1, nullptr, 10);
    }
    return 0;
}

void resetPeak()
{
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
}

double median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    // With 10 samples, 0.5 gives rank 5 and 0.99 gives ceil(9.9) = 10, the largest. The clamp
    // lifts fraction 0 to rank 1.
    auto rank = static_cast<std::size_t>(std::ceil(fraction * values.size()));
    rank = std::clamp<std::size_t>(rank, 1, values.size());
    return values[rank - 1];
}

void addDistribution(Metrics& metrics, const std::string& prefix, const std::vector<double>& samplesUs)
{
    // Without samples no names are added, so a caller can tell by a missing key that nothing was
    // measured.
    if (samplesUs.empty())
        return;
    metrics[prefix + "_p50_us"] = percentile(samplesUs, 0.50);
    metrics[prefix + "_p99_us"] = percentile(samplesUs, 0.99);
    metrics[prefix + "_max_us"] = *std::max_element(samplesUs.begin(), samplesUs.end());
    metrics[prefix + "_mean_us"] =
        std::accumulate(samplesUs.begin(), samplesUs.end(), 0.0) / static_cast<double>(samplesUs.size());
}

void print(const Metrics& metrics)
{
    for (const auto& [name, value] : metrics)
        std::printf("%s=%.6f\n", name.c_str(), value);
    std::fflush(stdout);
}

Metrics parse(const std::string& text)
{
    Metrics metrics;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto equals = line.find('=');
        // Other text among the figures is skipped if it has no equals sign; a repeated name keeps
        // its last value.
        if (equals == std::string::npos)
            continue;
        metrics[line.substr(0, equals)] = std::strtod(line.c_str() + equals + 1, nullptr);
    }
    return metrics;
}

} // namespace Measure
