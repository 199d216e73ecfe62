#pragma once

#include "store/ChangeJournal.h"

// Puts a deleted record back from the change journal: the newest delete entry of the key, checked
// to hold the whole row it claims (every field of the record once, each value readable, the photo
// matching its length and SHA-256, the key its own), is inserted with that key and every column it
// kept, each value of its kind and bytes as it was stored, together with an entry
// "восстановление", in one transaction. Throws Error, changing nothing, when the journal holds no
// delete of the key, the entry is not whole, a record with the key is there, or the table lacks a
// column the entry names.
namespace JournalRestore {

void restore(Engine& engine, const ChangeJournal& journal, qint64 key);

} // namespace JournalRestore
