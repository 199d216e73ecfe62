#pragma once

#include "failure/Error.h"

#include <QString>

#include <functional>
#include <optional>

// What a call into the program throws, for tests that look at a failure.

// The message of what the call throws; empty when it throws nothing.
inline QString messageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Error& e) {
        return e.message();
    }
    return {};
}

// What the call throws; nullopt when it throws nothing.
inline std::optional<Error> failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Error& e) {
        return e;
    }
    return std::nullopt;
}
