// One HTTP connection of the asset-server client: it owns its transport and writes its own
// lines with the category "AssetInternet" to a log it does not own.
#pragma once

#include "framework/assets/InternetAccess.h"

#include <cstdint>
#include <memory>
#include <string>

namespace CKest {

class Internet {
public:
    Internet();
    virtual ~Internet();
    Internet(const Internet&) = delete;
    Internet& operator=(const Internet&) = delete;

    virtual void Close();

    bool InitialiseInternet(const std::string& agent, const std::string& server, int32_t port,
                            bool useProxy);
    HINTERNET OpenRequest(const std::string& path, const std::string& headers, const void* postData,
                          int32_t postLength, bool secure, int32_t rangeStart);
    int32_t Read(HINTERNET request, void* buffer, int32_t length);
    void CloseHandle(HINTERNET handle);
    int32_t GetContentLength(HINTERNET request);
    std::wstring GetHeaderId(HINTERNET request);
    void SetLog(LogFile* log);
    // One line with the text as it stands; nothing without a log.
    void Log(uint32_t level, const std::string& text);
    bool IsLogging(uint32_t level) const;

    InternetAccessType& Transport() { return *m_access; }

private:
    LogFile* m_log = nullptr;
    std::unique_ptr<InternetAccessType> m_access;
};

// Closes one request of a connection when it goes out of scope.
class ScopedRequest {
public:
    ScopedRequest(Internet& connection, HINTERNET request) : m_connection(connection), m_request(request) {}
    ~ScopedRequest()
    {
        if (m_request != nullptr) {
            m_connection.CloseHandle(m_request);
        }
    }
    ScopedRequest(const ScopedRequest&) = delete;
    ScopedRequest& operator=(const ScopedRequest&) = delete;

    HINTERNET Get() const { return m_request; }

private:
    Internet& m_connection;
    HINTERNET m_request;
};

}  // namespace CKest
