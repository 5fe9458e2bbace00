// The abstract thread object: its body, name, state flags and Windows thread identifier.
// The owner creates and deletes it; the thread manager starts it; its body runs on the thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class ThreadManagerImpl;

namespace CKest {

class ThreadBase {
public:
    // The thread body; returns when the thread is done.
    virtual void Run() = 0;
    virtual ~ThreadBase();
    // "ckthread" unless a derived class says otherwise; also the name the debugger sees.
    virtual std::string GetName();
    // False when already started or finished; otherwise records the identifier and sets started.
    virtual bool MarkStarted(uint32_t threadId);
    // Clears started and sets finished in one store; the last touch of the object by its thread.
    virtual void MarkFinished();

    bool IsStarted() const { return m_state.load() == kStarted; }
    bool IsFinished() const { return m_state.load() == kFinished; }
    uint32_t GetThreadId() const { return m_threadId.load(); }

protected:
    ThreadBase() = default;
    ThreadBase(const ThreadBase&) = delete;
    ThreadBase& operator=(const ThreadBase&) = delete;

    // True while a post must wait: a start is under way but the started flag is not yet set.
    bool IsStarting() const { return m_state.load() == kStarting; }

private:
    friend class ::ThreadManagerImpl;

    enum State : uint32_t { kNew, kStarting, kStarted, kFinished };

    // The thread manager claims a new object before it creates its thread, so a refused start
    // never leaves a suspended thread behind; a failed creation hands the claim back.
    bool ClaimStart();
    void AbandonStart();

    std::atomic<uint32_t> m_state{kNew};
    std::atomic<uint32_t> m_threadId{0};
};

}  // namespace CKest
