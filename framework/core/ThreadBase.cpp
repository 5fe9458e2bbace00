// State flags of the abstract thread object; see ThreadBase.h.
#include "framework/core/ThreadBase.h"

namespace CKest {

// Moves a thread object through new, starting, started and finished with atomic operations and no
// lock, so two concurrent start claims cannot both win.
ThreadBase::~ThreadBase() = default;

std::string ThreadBase::GetName()
{
    return "ckthread";
}

bool ThreadBase::MarkStarted(uint32_t threadId)
{
    uint32_t state = m_state.load();
    if (state == kStarted || state == kFinished) {
        return false;
    }
    // Stored before the state changes, so whoever sees the object started also sees its
    // identifier.
    m_threadId.store(threadId);
    return m_state.compare_exchange_strong(state, kStarted);
}

void ThreadBase::MarkFinished()
{
    m_state.store(kFinished);
}

bool ThreadBase::ClaimStart()
{
    uint32_t expected = kNew;
    return m_state.compare_exchange_strong(expected, kStarting);
}

void ThreadBase::AbandonStart()
{
    uint32_t expected = kStarting;
    m_state.compare_exchange_strong(expected, kNew);
}

}  // namespace CKest
