#include "prompt/StandIn.h"

namespace {
StandIn* g_current = nullptr;
} // namespace

StandIn* StandIn::current()
{
    return g_current;
}

StandIn::StandIn()
{
    g_current = this;
}

StandIn::~StandIn()
{
    if (g_current == this)
        g_current = nullptr;
}
