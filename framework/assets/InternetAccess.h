// The HTTP transport of the asset-server client and its WinHTTP implementation: one session
// and one connection per object, one request handle per request. Requests on an open
// connection may run on several threads at once, beside a connect or a close: the object's own
// lock guards its handles. Every request handle is closed once, through CloseHandle, by
// whoever opened it.
#pragma once

#include "framework/core/LogFile.h"
#include "framework/core/Mutex.h"

#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace CKest {

class InternetAccessType {
public:
    virtual ~InternetAccessType();
    virtual bool InitialiseInternet(const std::string& agent, const std::string& server,
                                    int32_t port, bool useProxy) = 0;
    virtual void Close() = 0;
    virtual void SetLog(LogFile* log) = 0;
    // A request whose status was 200 to 206, or null.
    virtual HINTERNET OpenRequest(const std::string& path, const std::string& headers,
                                  const void* postData, int32_t postLength, bool secure,
                                  int32_t rangeStart) = 0;
    // Bytes read, 0 at the end of the body, -1 on failure.
    virtual int32_t Read(HINTERNET request, void* buffer, int32_t length) = 0;
    virtual void CloseHandle(HINTERNET handle) = 0;
    // The Content-Length; without one, the bytes available now; -1 for a value outside i32.
    virtual int32_t GetContentLength(HINTERNET request) = 0;
    virtual std::string GetContentEncoding(HINTERNET request) = 0;
    virtual int32_t GetLastStatus() = 0;
    // The "_ID_" header; empty when absent or 256 bytes or longer.
    virtual std::wstring GetHeaderId(HINTERNET request) = 0;
    virtual void SetRefresh(bool refresh) = 0;
    // False when the response has no Content-Length or it is not a number.
    virtual bool QueryContentLength(HINTERNET request, int64_t& length) = 0;
    // The response's status code, 0 when it cannot be read.
    virtual int32_t GetStatusCode(HINTERNET request) = 0;
    // The value of a response header; empty when absent.
    virtual std::string GetResponseHeader(HINTERNET request, const std::wstring& name) = 0;
};

class WinHttpAccess : public InternetAccessType {
public:
    WinHttpAccess() = default;
    ~WinHttpAccess() override;
    WinHttpAccess(const WinHttpAccess&) = delete;
    WinHttpAccess& operator=(const WinHttpAccess&) = delete;

    bool InitialiseInternet(const std::string& agent, const std::string& server, int32_t port,
                            bool useProxy) override;
    void Close() override;
    void SetLog(LogFile* log) override;
    HINTERNET OpenRequest(const std::string& path, const std::string& headers, const void* postData,
                          int32_t postLength, bool secure, int32_t rangeStart) override;
    int32_t Read(HINTERNET request, void* buffer, int32_t length) override;
    void CloseHandle(HINTERNET handle) override;
    int32_t GetContentLength(HINTERNET request) override;
    std::string GetContentEncoding(HINTERNET request) override;
    int32_t GetLastStatus() override;
    std::wstring GetHeaderId(HINTERNET request) override;
    void SetRefresh(bool refresh) override;
    bool QueryContentLength(HINTERNET request, int64_t& length) override;
    int32_t GetStatusCode(HINTERNET request) override;
    std::string GetResponseHeader(HINTERNET request, const std::wstring& name) override;

private:
    void LogLine(uint32_t level, const char* format, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 3, 4)));
    void FailRequest(HINTERNET request, const std::string& path, const char* format, DWORD value);

    LogFile* m_log = nullptr;
    std::atomic<int32_t> m_lastStatus{200};
    std::atomic<bool> m_refresh{false};
    // Guards both handles: a request takes its handle from the connection under it.
    Mutex m_handleLock;
    HINTERNET m_session = nullptr;
    HINTERNET m_connection = nullptr;
};

}  // namespace CKest
