#pragma once

#include "bench/Measure.h"

#include <QStringList>

#include <string>

// The program's own store, driven as the program drives it.
namespace Ours {

// Key texts as the operator types them (prefixes, whole values, е/ё swapped, misses), drawn from
// the file's stored values.
QStringList searchKeys(const std::string& file, const std::string& fieldName, int count);

// Connect, read the table, stand on the first record.
Metrics open(const std::string& file);
// Next/prior steps with the card's bound views (edit boxes and photo box) following the table.
Metrics move(const std::string& file, int steps);
// The first search by the field (it makes the sorted view), then repeated ones by random keys.
Metrics search(const std::string& file, const std::string& fieldName, int searches);
// The program's own start on the file, until the first record is painted in the card; startUs is
// Measure::nowUs() when the process was started.
Metrics firstRecord(const std::string& file, double startUs);
// Next/prior steps through the real main window, clicking the navigator bar, until painted.
Metrics moveWindow(const std::string& file, int steps);
// On a server: the real main window started to follow other desks (--live-changes), standing on
// the first record, while another desk saves that record samples times; from each save until the
// window has painted it.
Metrics liveChange(const std::string& address, int samples);
// One action of the operator (next, prior, edit, post, cancel, insert, delete, last, search) made
// in the real window afterMs after it is shown, while the rest of the rows is still being read,
// timed from the click until the window has painted its outcome.
Metrics firstAction(const std::string& file, const std::string& action, int afterMs);
// Resident memory of the program's own start on the file: once the window is shown (shown_kb),
// once every row is read (opened_kb) and, with a category of the search strip, after its first
// search there (searched_kb, search_ms); beside the last two the pages of mapped files among them
// (opened_file_kb, searched_file_kb: the libraries' code, the fonts); with held_bytes, the bytes
// the held columns take in the file, and read_ms, the time from the window shown until every row
// is read.
Metrics memory(const std::string& file, const std::string& category);
// The search through the strip by a category, in the real window: the first once the program has
// been left alone after the read for as long as the read took (idle_search_ms), then after a
// post through the navigator, at once (search_at_once_after_post_ms) and, after another post,
// after the same wait (idle_search_after_post_ms); idle_kb, resident memory after the first wait.
Metrics searchAfterIdle(const std::string& file, const std::string& category);
// The steps that make a search by the field ready beforehand, each timed (a key or click that
// comes meanwhile waits for one step at most), on a table that has read every row; steps counts
// them, made_ms is the time of all of them back to back.
Metrics prepareSteps(const std::string& file, const std::string& fieldName);
// Single-field edits, each posted on its own; with journal, on a file given the change journal
// first (without, one that has none).
Metrics post(const std::string& file, int posts, bool journal = false);
// The ticket of the current record built and drawn into a PDF file.
Metrics ticket(const std::string& file, int tickets);

} // namespace Ours
