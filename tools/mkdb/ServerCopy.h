#pragma once

#include <QString>

class BulkWriter;

// Every record of an Access.mdb, keys and photos included, into the table "база" made on a server
// (the server's counter then goes on after the file's), and with journal the file's change journal
// with its numbers. A value the server's column cannot hold as it is (a date that is no date, a
// text longer than its column, a number beyond 32 bits) stops the copy with a message that names
// the record and the field; the caller then keeps nothing of it. Returns the number of records.
// Throws Error.
long long copyFileToServer(BulkWriter& server, const QString& file, bool journal);
