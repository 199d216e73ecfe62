/*
 * A global pointer and the predecessor saved in each object form a stack.
 */
#include "prompt/StandIn.h"

namespace {
StandIn* g_current = nullptr;
} // namespace

StandIn* StandIn::current()
{
    return g_current;
}

StandIn::StandIn() : m_replaced(g_current)
{
    g_current = this;
}

StandIn::~StandIn()
{
    if (g_current == this)
        g_current = m_replaced;
}
