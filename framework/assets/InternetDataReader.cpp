// Opening, checking and reading a download request, large bodies through a read-ahead.
#include "framework/assets/InternetDataReader.h"

#include "framework/assets/AssetInternet.h"
#include "framework/assets/AssetUrls.h"
#include "framework/core/Strings.h"

#include <cstdlib>

namespace CKest {

namespace {

// The first byte position of a "bytes first-last/length" value, or -1.
int64_t ContentRangeStart(const std::string& value)
{
    const std::string prefix = "bytes ";
    if (value.compare(0, prefix.size(), prefix) != 0) {
        return -1;
    }
    const std::string rest = value.substr(prefix.size());
    const size_t dash = rest.find('-');
    // The dash's position is the number of digits before it. For "bytes 1000-4999/5000", dash is 4
    // and 1000 is returned; a missing start, a non-digit or more than 18 digits, which could
    // overflow, gives -1.
    if (dash == 0 || dash == std::string::npos || dash > 18 ||
        rest.find_first_not_of("0123456789") != dash) {
        return -1;
    }
    return std::strtoll(rest.c_str(), nullptr, 10);
}

}  // namespace

InternetDataReader::~InternetDataReader()
{
    Close();
}

bool InternetDataReader::AcceptResponse(int32_t rangeStart, int64_t& bodyLength)
{
    InternetAccessType& transport = g_assetInternet.Transport();
    if (!transport.QueryContentLength(m_request, bodyLength)) {
        g_assetInternet.Log(LogFile::kLevelWarning, "InternetDataReader - no Content-Length");
        return false;
    }
    m_bodyStart = 0;
    const int32_t status = transport.GetStatusCode(m_request);
    // m_bodyStart tells where the body belongs in the file. After a ranged request it becomes
    // rangeStart for a matching 206, but stays 0 for a 200, where the server sent the whole file.
    if (rangeStart > 0) {
        if (status == 206) {
            if (ContentRangeStart(transport.GetResponseHeader(m_request, L"Content-Range")) != rangeStart) {
                g_assetInternet.Log(LogFile::kLevelWarning, "InternetDataReader - range does not start where asked");
                return false;
            }
            m_bodyStart = rangeStart;
        } else if (status != 200) {
            g_assetInternet.Log(LogFile::kLevelWarning,
                                FormatString("InternetDataReader - status %d to a ranged request", int(status)));
            return false;
        }
    }
    // A rangeStart of 1000 with a body of 4000 bytes makes a file of 5000. The bounds are checked
    // on this sum, so Open can cast bodyLength to int32_t without loss. An empty body is refused
    // when resuming.
    const int64_t fileLength = m_bodyStart + bodyLength;
    if (fileLength < kMinFileLength || fileLength > INT32_MAX || (m_bodyStart > 0 && bodyLength == 0)) {
        g_assetInternet.Log(LogFile::kLevelWarning,
                            FormatString("InternetDataReader - file length %lld refused", (long long)fileLength));
        return false;
    }
    return true;
}

bool InternetDataReader::Open(const std::string& name, int32_t& size, bool system, int32_t rangeStart)
{
    Close();
    size = 0;
    const std::string path = UrlEscape(MakeDownloadUrl(name, system) + ".lzma");
    int32_t announced = 0;
    m_request = g_assetInternet.OpenAssetRequest(path, announced, rangeStart);
    if (m_request == nullptr) {
        return false;
    }
    int64_t bodyLength = 0;
    if (!AcceptResponse(rangeStart, bodyLength)) {
        Close();
        return false;
    }
    size = int32_t(bodyLength);
    m_readAheadWanted = bodyLength >= kReadAheadFrom;
    return true;
}

void InternetDataReader::StartReadAhead()
{
    m_readAheadWanted = false;
    HINTERNET request = m_request;
    m_readAhead.reset(new ReadAhead(
        [request](void* buffer, int32_t length) { return g_assetInternet.Read(request, buffer, length); }));
    if (!m_readAhead->Start()) {
        m_readAhead.reset();
    }
}

bool InternetDataReader::Read(void* buffer, int32_t length, int32_t& read)
{
    read = 0;
    if (m_request == nullptr) {
        return false;
    }
    if (m_readAheadWanted) {
        StartReadAhead();
    }
    const int32_t count =
        m_readAhead != nullptr ? m_readAhead->Take(buffer, length) : g_assetInternet.Read(m_request, buffer, length);
    if (count < 0) {
        Close();
        return false;
    }
    read = count;
    return true;
}

void InternetDataReader::Close()
{
    m_readAheadWanted = false;
    m_readAhead.reset();
    if (m_request != nullptr) {
        g_assetInternet.CloseHandle(m_request);
        m_request = nullptr;
    }
}

bool InternetDataReader::IsRemote()
{
    return true;
}

DataReader* CreateInternetDataReader()
{
    return new InternetDataReader;
}

}  // namespace CKest
