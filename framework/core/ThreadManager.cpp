// Starting and joining threads through the process-wide thread manager; see ThreadManager.h.
#include "framework/core/ThreadManager.h"

#include "framework/core/Strings.h"

#include <process.h>
#include <windows.h>

#include <atomic>

namespace {

std::atomic<void (*)()> g_threadStartHook{nullptr};

// What a new thread is given: the object, and whether it may run the body. A start whose
// MarkStarted refuses lets the thread go with run cleared, so it ends at once untouched.
struct ThreadStart {
    CKest::ThreadBase* thread;
    bool run;
};

using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);

// Names the calling thread for the debugger where the system offers it.
void NameCurrentThread(const std::string& name)
{
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) {
        return;
    }
    auto setDescription =
        reinterpret_cast<SetThreadDescriptionFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
    if (setDescription != nullptr) {
        setDescription(GetCurrentThread(), Utf8ToWide(name).c_str());
    }
}

}  // namespace

__attribute__((force_align_arg_pointer)) unsigned __stdcall ThreadProc(void* argument)
{
    ThreadStart* start = static_cast<ThreadStart*>(argument);
    CKest::ThreadBase* thread = start->thread;
    bool run = start->run;
    delete start;
    if (run) {
        if (void (*hook)() = g_threadStartHook.load()) {
            hook();
        }
        NameCurrentThread(thread->GetName());
        thread->Run();
        thread->MarkFinished();
    }
    return 0;
}

void SetThreadStartHook(void (*hook)())
{
    g_threadStartHook.store(hook);
}

bool ThreadManagerImpl::StartThread(CKest::ThreadBase* thread)
{
    if (thread == nullptr || !thread->ClaimStart()) {
        return false;
    }
    ThreadStart* start = new ThreadStart{thread, true};
    unsigned threadId = 0;
    uintptr_t created = _beginthreadex(nullptr, 0, ThreadProc, start, CREATE_SUSPENDED, &threadId);
    if (created == 0) {
        delete start;
        thread->AbandonStart();
        return false;
    }
    ScopedHandle handle(reinterpret_cast<HANDLE>(created));
    if (!thread->MarkStarted(threadId)) {
        start->run = false;
        ResumeThread(handle.Get());
        thread->AbandonStart();
        return false;
    }
    HANDLE resumable = handle.Get();
    {
        ScopedLock lock(m_lock);
        ThreadRecord& record = m_threads[thread];
        record.handle = std::move(handle);
        record.threadId = threadId;
    }
    ResumeThread(resumable);
    return true;
}

bool ThreadManagerImpl::WaitThread(CKest::ThreadBase* thread, int32_t milliseconds)
{
    ScopedHandle waitHandle;
    uint32_t threadId = 0;
    {
        ScopedLock lock(m_lock);
        auto found = m_threads.find(thread);
        if (found == m_threads.end()) {
            return true;
        }
        // The wait runs outside the lock on a copy, so a concurrent start or join cannot
        // close the handle under it.
        HANDLE copy = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), found->second.handle.Get(), GetCurrentProcess(),
                             &copy, SYNCHRONIZE, FALSE, 0)) {
            return false;
        }
        waitHandle.Reset(copy);
        threadId = found->second.threadId;
    }
    DWORD timeout = milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds);
    if (WaitForSingleObject(waitHandle.Get(), timeout) != WAIT_OBJECT_0) {
        return false;
    }
    ScopedLock lock(m_lock);
    auto found = m_threads.find(thread);
    if (found != m_threads.end() && found->second.threadId == threadId) {
        m_threads.erase(found);
    }
    return true;
}

namespace CKest {

ThreadManager::ThreadManager() : m_impl(new ThreadManagerImpl) {}

ThreadManager::~ThreadManager() = default;

bool ThreadManager::StartThread(ThreadBase* thread)
{
    return m_impl->StartThread(thread);
}

bool ThreadManager::WaitThread(ThreadBase* thread, int32_t milliseconds)
{
    return m_impl->WaitThread(thread, milliseconds);
}

}  // namespace CKest

CKest::ThreadManager g_threadManager;
