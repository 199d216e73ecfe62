#pragma once

#include <QtGlobal>

#include <vector>

// A write of another desk to the table, as that desk announced it when it committed.
struct AnnouncedChange
{
    enum class Kind
    {
        Insert,
        Update,
        Delete
    };
    Kind kind = Kind::Update;
    qint64 key = 0;
};

// The announcements of other desks' writes to one table, collected as they arrive. An
// announcement is a hint of what to read again, never a value: whoever may connect to the
// database may announce, so what is shown is always read from the table itself.
class ChangeFeed
{
public:
    virtual ~ChangeFeed() = default;

    struct Batch
    {
        std::vector<AnnouncedChange> changes; // in the order they arrived
        // The feed was interrupted (a lost connection): writes may have gone unannounced.
        bool missed = false;
    };
    // What has arrived since the last call; never waits for the server.
    virtual Batch take() = 0;
};
