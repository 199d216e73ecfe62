#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

// What one child run reports: named figures (milliseconds, microseconds, kilobytes, counts).
using Metrics = std::map<std::string, double>;

class Stopwatch
{
public:
    Stopwatch() : m_start(std::chrono::steady_clock::now()) {}
    void restart() { m_start = std::chrono::steady_clock::now(); }
    double elapsedMs() const { return elapsedUs() / 1000.0; }
    double elapsedUs() const
    {
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - m_start).count();
    }

private:
    std::chrono::steady_clock::time_point m_start;
};

namespace Measure {

// The machine's monotonic clock in microseconds: the same in every process.
double nowUs();
// A line of /proc/self/status in kilobytes ("VmHWM", "VmRSS"); 0 when unreadable.
long statusKb(const char* key);
// Starts peak tracking afresh (clear_refs 5) so VmHWM counts from here on.
void resetPeak();

// Writes the file's pages to the disk now, so that a fresh copy's pages are not left for the
// first commit on it to wait for (its fsync would flush the whole copy).
void syncToDisk(const std::string& file);
// Drops the file's pages from the page cache (they must be clean: nothing writes the file
// meanwhile), so that the next reader reads it from the disk.
void dropFromPageCache(const std::string& file);

double median(std::vector<double> values);
double percentile(std::vector<double> values, double fraction); // nearest rank

// Per-step samples folded into p50, p99, mean and max under the given prefix.
void addDistribution(Metrics& metrics, const std::string& prefix, const std::vector<double>& samplesUs);

// The child's side of the protocol: one "name=value" line per figure on standard output.
void print(const Metrics& metrics);
Metrics parse(const std::string& text);

} // namespace Measure
