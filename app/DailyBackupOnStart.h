#pragma once

#include <memory>

class BackgroundBackup;
class TForm1;

// The day's copy of a database that keeps the change journal, started once the window is up: an
// SQLite file opened for writing gets "<file>.backups/<name>-YYYY-MM-DD<.ext>" on a thread of its
// own; a copy that fails is told once in a box. Nothing for a file without the journal, a file
// opened read only, or a server (its own backup tools apply). Holding the result keeps the copy
// going; dropping it stops an unfinished copy.
std::unique_ptr<BackgroundBackup> startDailyBackup(TForm1& form);
