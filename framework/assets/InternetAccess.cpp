// WinHTTP under the asset-server client: synchronous session, connection and requests, with
// the transport's log lines on the connection's log when it has one.
#include "framework/assets/InternetAccess.h"

#include "framework/assets/AssetManager.h"
#include "framework/assets/ResponseWait.h"
#include "framework/core/Strings.h"

#include <cstdarg>
#include <cstdlib>
#include <vector>

namespace CKest {

namespace {

// Carries HTTP requests over WinHTTP, with session, connection and request as nested handles.
// InitialiseInternet has to succeed before OpenRequest, which builds, sends and checks a request
// and returns its handle only when the status is acceptable. Reading and header queries then work
// on that handle until CloseHandle. The object keeps the two outer handles, the log, the refresh
// flag and the last refused status; a request's own state lives in its handle.
const char kCategory[] = "AssetInternet";

// Windows' own defaults, set explicitly so that every WinHTTP keeps to them: no limit on name
// resolution, 60 s to connect, 30 s for each send and receive, 90 s for the response headers.
constexpr int kResolveTimeoutMs = 0;
constexpr int kConnectTimeoutMs = 60000;
constexpr int kSendTimeoutMs = 30000;
constexpr int kReceiveTimeoutMs = 30000;
constexpr DWORD kResponseTimeoutMs = 90000;

}  // namespace

InternetAccessType::~InternetAccessType() = default;

WinHttpAccess::~WinHttpAccess()
{
    Close();
}

void WinHttpAccess::LogLine(uint32_t level, const char* format, ...)
{
    if (m_log == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    m_log->LogV(level, kCategory, format, args);
    va_end(args);
}

void WinHttpAccess::FailRequest(HINTERNET request, const std::string& path, const char* format,
                                DWORD value)
{
    // Callers pass GetLastError() as value, so it is read before the logging and the close below
    // can replace it. format must take exactly one int. request is null when no handle was opened.
    if (m_log != nullptr) {
        m_log->Logf(LogFile::kLevelWarning, kCategory, format, int(value));
        m_log->Logf(LogFile::kLevelWarning, kCategory, ":Request was '%s'", path.c_str());
    }
    if (request != nullptr) {
        WinHttpCloseHandle(request);
    }
}

bool WinHttpAccess::InitialiseInternet(const std::string& agent, const std::string& server,
                                       int32_t port, bool useProxy)
{
    ScopedLock lock(m_handleLock);
    if (m_session != nullptr && m_connection != nullptr) {
        return true;
    }
    if (m_session == nullptr) {
        m_session = WinHttpOpen(NarrowToWide(agent).c_str(),
                                useProxy ? WINHTTP_ACCESS_TYPE_DEFAULT_PROXY : WINHTTP_ACCESS_TYPE_NO_PROXY,
                                WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
        if (m_session == nullptr) {
            LogLine(LogFile::kLevelError, "InitialiseInternet - InternetOpen failed (%d)", int(GetLastError()));
            return false;
        }
        WinHttpSetTimeouts(m_session, kResolveTimeoutMs, kConnectTimeoutMs, kSendTimeoutMs, kReceiveTimeoutMs);
        DWORD responseTimeout = kResponseTimeoutMs;
        WinHttpSetOption(m_session, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseTimeout,
                         sizeof(responseTimeout));
    }
    if (m_connection == nullptr) {
        m_connection = WinHttpConnect(m_session, NarrowToWide(server).c_str(), INTERNET_PORT(port), 0);
        if (m_connection == nullptr) {
            const DWORD error = GetLastError();
            WinHttpCloseHandle(m_session);
            m_session = nullptr;
            LogLine(LogFile::kLevelError, "InitialiseInternet - InternetConnect (%s) failed (%d)",
                    server.c_str(), int(error));
            return false;
        }
    }
    return true;
}

void WinHttpAccess::Close()
{
    ScopedLock lock(m_handleLock);
    if (m_connection != nullptr) {
        WinHttpCloseHandle(m_connection);
        m_connection = nullptr;
    }
    if (m_session != nullptr) {
        WinHttpCloseHandle(m_session);
        m_session = nullptr;
    }
}

void WinHttpAccess::SetLog(LogFile* log)
{
    m_log = log;
}

HINTERNET WinHttpAccess::OpenRequest(const std::string& path, const std::string& headers,
                                     const void* postData, int32_t postLength, bool secure,
                                     int32_t rangeStart)
{
    static LPCWSTR acceptTypes[] = {L"*/*", nullptr};
    DWORD flags = (m_refresh ? WINHTTP_FLAG_REFRESH : 0) | (secure ? WINHTTP_FLAG_SECURE : 0);
    HINTERNET request = nullptr;
    {
        // The new handle keeps the connection alive, so a close after this point cannot pull it away.
        ScopedLock lock(m_handleLock);
        request = WinHttpOpenRequest(m_connection, postData != nullptr ? L"POST" : L"GET",
                                     NarrowToWide(path).c_str(), nullptr, WINHTTP_NO_REFERER, acceptTypes, flags);
    }
    if (request == nullptr) {
        FailRequest(nullptr, path, "OpenRequest - HttpOpenRequest failed (%d)", GetLastError());
        return nullptr;
    }
    if (rangeStart != 0) {
        const std::wstring range = NarrowToWide(FormatString("Range: bytes=%d-\r\n", int(rangeStart)));
        if (!WinHttpAddRequestHeaders(request, range.c_str(), DWORD(-1L), WINHTTP_ADDREQ_FLAG_ADD_IF_NEW)) {
            FailRequest(request, path, "OpenRequest - AddRequestHeaders failed (%d)", GetLastError());
            return nullptr;
        }
    }
    // A cancel of the installed manager ends the wait for the answer; the request handle then
    // stays with the waiting pool thread, which closes it.
    DWORD error = 0;
    const ResponseWait wait = SendAndWaitForResponse(request, NarrowToWide(headers), postData, postLength,
                                                     GetAssetProgressCallback(), error);
    if (wait != ResponseWait::Received) {
        FailRequest(wait == ResponseWait::Failed ? request : nullptr, path, "OpenRequest - HttpSendRequest failed (%d)",
                    error);
        // The wait ran on another thread: its error is made this thread's for the callers' lines.
        SetLastError(error);
        return nullptr;
    }
    DWORD status = 0;
    DWORD statusLength = sizeof(status);
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusLength, WINHTTP_NO_HEADER_INDEX)) {
        FailRequest(request, path, "OpenRequest - HttpQueryInfo (QUERY_STATUS_CODE) failed (%d)", GetLastError());
        return nullptr;
    }
    if (statusLength != sizeof(status)) {
        FailRequest(request, path, "OpenRequest - HttpQueryInfo bytesRead failure (read=%d)", statusLength);
        return nullptr;
    }
    if (status < 200 || status > 206) {
        m_lastStatus = int32_t(status);
        FailRequest(request, path, "OpenRequest - HttpQueryInfo STATUS_CODE not OK (statusCode = %d)", status);
        return nullptr;
    }
    return request;
}

int32_t WinHttpAccess::Read(HINTERNET request, void* buffer, int32_t length)
{
    DWORD read = 0;
    // A negative length would turn into a huge DWORD, so it fails before WinHTTP sees the buffer.
    if (length < 0 || !WinHttpReadData(request, buffer, DWORD(length), &read)) {
        LogLine(LogFile::kLevelError, "WinHttp Read - failed (%d)", int(GetLastError()));
        return -1;
    }
    return int32_t(read);
}

void WinHttpAccess::CloseHandle(HINTERNET handle)
{
    WinHttpCloseHandle(handle);
}

bool WinHttpAccess::QueryContentLength(HINTERNET request, int64_t& length)
{
    const std::string text = GetResponseHeader(request, L"Content-Length");
    // Digits only, so a sign or a blank is refused. Eighteen digits reach at most
    // 999999999999999999, which fits in int64_t, so strtoll cannot overflow.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18) {
        return false;
    }
    length = std::strtoll(text.c_str(), nullptr, 10);
    return true;
}

int32_t WinHttpAccess::GetContentLength(HINTERNET request)
{
    int64_t length = 0;
    // A header that is present but unusable ends in -1 and does not fall through to the estimate
    // below: "3000000000" is a valid number but lies above INT32_MAX, 2147483647.
    if (!GetResponseHeader(request, L"Content-Length").empty()) {
        if (!QueryContentLength(request, length) || length > INT32_MAX) {
            LogLine(LogFile::kLevelInformation, "GetContentLength - Content-Length out of range");
            return -1;
        }
        return int32_t(length);
    }
    LogLine(LogFile::kLevelInformation,
            "OpenRequest - HttpQueryInfo (QUERY_CONTENT_LENGTH) failed (%d) - falling back on InternetQueryDataAvailable",
            int(GetLastError()));
    DWORD available = 0;
    // This counts only the bytes that can be read now, so the result may be less than the full
    // body. A failed query gives 0, not -1.
    if (!WinHttpQueryDataAvailable(request, &available)) {
        LogLine(LogFile::kLevelError, "OpenRequest - InternetQueryDataAvailable failed (%d)", int(GetLastError()));
        return 0;
    }
    return available > DWORD(INT32_MAX) ? INT32_MAX : int32_t(available);
}

std::string WinHttpAccess::GetContentEncoding(HINTERNET request)
{
    return GetResponseHeader(request, L"Content-Encoding");
}

int32_t WinHttpAccess::GetLastStatus()
{
    return m_lastStatus;
}

std::wstring WinHttpAccess::GetHeaderId(HINTERNET request)
{
    DWORD size = 0;
    // The first call has no buffer and is meant to fail, leaving the needed bytes in size,
    // terminator included. A ten-character value gives 22, the vector gets 12 elements, and the
    // second call sets size to 20, without the terminator, so ten characters are returned.
    WinHttpQueryHeaders(request, WINHTTP_QUERY_CUSTOM, L"_ID_", WINHTTP_NO_OUTPUT_BUFFER, &size,
                        WINHTTP_NO_HEADER_INDEX);
    // Any other error, such as an absent header, yields the empty string. At two bytes per
    // character, the limit lets through at most 126 characters and the terminator.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0 || size >= 256) {
        return std::wstring();
    }
    std::vector<wchar_t> value(size / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CUSTOM, L"_ID_", value.data(), &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return std::wstring();
    }
    return std::wstring(value.data(), size / sizeof(wchar_t));
}

void WinHttpAccess::SetRefresh(bool refresh)
{
    m_refresh = refresh;
}

int32_t WinHttpAccess::GetStatusCode(HINTERNET request)
{
    DWORD status = 0;
    DWORD length = sizeof(status);
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &length, WINHTTP_NO_HEADER_INDEX)) {
        return 0;
    }
    return int32_t(status);
}

std::string WinHttpAccess::GetResponseHeader(HINTERNET request, const std::wstring& name)
{
    DWORD size = 0;
    // The same two calls as in GetHeaderId, but without its size limit. With no index given, a
    // repeated header yields its first value.
    WinHttpQueryHeaders(request, WINHTTP_QUERY_CUSTOM, name.c_str(), WINHTTP_NO_OUTPUT_BUFFER, &size,
                        WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) {
        return std::string();
    }
    std::vector<wchar_t> value(size / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CUSTOM, name.c_str(), value.data(), &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return std::string();
    }
    return WideToNarrow(std::wstring(value.data(), size / sizeof(wchar_t)));
}

}  // namespace CKest
