// Owner of one Windows kernel handle (thread, semaphore, file); closes it once, safe to reset
// twice. Belongs to whichever object holds it; used on that object's thread.
#pragma once

#include <windows.h>

class ScopedHandle {
public:
    ScopedHandle() = default;
    explicit ScopedHandle(HANDLE handle) : m_handle(handle) {}
    ~ScopedHandle() { Reset(); }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    ScopedHandle(ScopedHandle&& other) noexcept : m_handle(other.Release()) {}
    ScopedHandle& operator=(ScopedHandle&& other) noexcept
    {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }

    // Null and INVALID_HANDLE_VALUE both mean "no handle".
    bool IsValid() const { return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return m_handle; }

    // Closes the held handle, if any, and holds the given one.
    void Reset(HANDLE handle = nullptr)
    {
        if (IsValid()) {
            CloseHandle(m_handle);
        }
        m_handle = handle;
    }

    // Gives up ownership without closing.
    HANDLE Release()
    {
        HANDLE handle = m_handle;
        m_handle = nullptr;
        return handle;
    }

private:
    HANDLE m_handle = nullptr;
};
