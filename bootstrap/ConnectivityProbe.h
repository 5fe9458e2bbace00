// The check before a fatal error that may come from a lost connection: is the maker's site,
// or only the internet, out of reach? Its two addresses are settings of the build. Called by
// the thread that raises the fatal error.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <string>

// Owner of one WinINet handle; closes it once, safe to reset twice.
class ScopedInternetHandle {
public:
    ScopedInternetHandle() = default;
    explicit ScopedInternetHandle(HINTERNET handle) : m_handle(handle) {}
    ~ScopedInternetHandle() { Reset(); }
    ScopedInternetHandle(const ScopedInternetHandle&) = delete;
    ScopedInternetHandle& operator=(const ScopedInternetHandle&) = delete;
    ScopedInternetHandle(ScopedInternetHandle&& other) noexcept : m_handle(other.m_handle)
    {
        other.m_handle = nullptr;
    }

    bool IsValid() const { return m_handle != nullptr; }
    HINTERNET Get() const { return m_handle; }
    void Reset()
    {
        if (m_handle != nullptr) {
            InternetCloseHandle(m_handle);
            m_handle = nullptr;
        }
    }

private:
    HINTERNET m_handle = nullptr;
};

// Fatal-error codes the probe may put in place of the raised one.
inline constexpr int kErrorNoInternet = 15;
inline constexpr int kErrorNoMakerServer = 16;

struct ConnectivityProbeResult {
    // The raised code when the maker's site answers, 16 when only the public site does, else 15.
    int shownCode;
    // The internet session; its owner closes it after the message box.
    ScopedInternetHandle session;
};

ConnectivityProbeResult ProbeConnectivity(int raisedCode);

// The maker's accounts web site and a widely used public web site. The build's values stand
// until a test program replaces them.
void SetConnectivityProbeAddresses(const std::wstring& makerSite, const std::wstring& publicSite);
