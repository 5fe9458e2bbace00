// A connection forwarding to its WinHTTP transport.
#include "framework/assets/Internet.h"

namespace CKest {

// Passes the request operations straight to a WinHttpAccess created with the object and freed with
// it. The log pointer is held twice, here and in the transport, so SetLog has to set both; until
// then neither writes a line. A handle from OpenRequest goes back in through Read and the header
// queries and ends in CloseHandle.
Internet::Internet() : m_access(new WinHttpAccess)
{
}

Internet::~Internet() = default;

void Internet::Close()
{
    m_access->Close();
}

bool Internet::InitialiseInternet(const std::string& agent, const std::string& server, int32_t port,
                                  bool useProxy)
{
    return m_access->InitialiseInternet(agent, server, port, useProxy);
}

HINTERNET Internet::OpenRequest(const std::string& path, const std::string& headers, const void* postData,
                                int32_t postLength, bool secure, int32_t rangeStart)
{
    return m_access->OpenRequest(path, headers, postData, postLength, secure, rangeStart);
}

int32_t Internet::Read(HINTERNET request, void* buffer, int32_t length)
{
    return m_access->Read(request, buffer, length);
}

void Internet::CloseHandle(HINTERNET handle)
{
    m_access->CloseHandle(handle);
}

int32_t Internet::GetContentLength(HINTERNET request)
{
    return m_access->GetContentLength(request);
}

std::wstring Internet::GetHeaderId(HINTERNET request)
{
    return m_access->GetHeaderId(request);
}

void Internet::SetLog(LogFile* log)
{
    m_log = log;
    m_access->SetLog(log);
}

void Internet::Log(uint32_t level, const std::string& text)
{
    if (m_log != nullptr) {
        m_log->Log(level, "AssetInternet", text);
    }
}

bool Internet::IsLogging(uint32_t level) const
{
    // False without a log, so a caller can test this first and skip building a costly text.
    return m_log != nullptr && level >= m_log->GetMinLevel();
}

}  // namespace CKest
