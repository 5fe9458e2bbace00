// The asset-server client's questions: the build bases, a file's expected digest, the total
// size of a list and the Mac-wrapper file name. Answers are bounded and read to their end.
#include "framework/assets/AssetInternet.h"

#include "framework/core/Strings.h"

#include <cstring>

// Asks a script host short questions over HTTP and keeps what it learns about the asset host and
// the two build bases. Initialise connects and then asks for the bases, asset base first; the
// getters for bases and builds, and the queries, call it before doing their own work. Script
// questions go through m_scriptConnection, while the object itself, as an Internet, is the
// connection to the asset host. Answers pass through ReadAnswer, which bounds their size, and each
// caller then checks the length or form it needs. m_lock covers the stored strings and the
// initialised flag.
const char g_assetBaseScript[] = "assetserver/script/getassetbase.php";
const char g_systemBaseScript[] = "assetserver/script/getsystembase.php";
const char g_sizeScript[] = "assetserver/script/getsize.php";
const char g_hashScript[] = "assetserver/script/hash.php";
const char g_ciderScript[] = "assetserver/script/getcider.php";
const char g_predownloadBaseScript[] = "assetserver/script/getpredownloadassetbase.php";

CKest::AssetInternet g_assetInternet;

namespace CKest {

namespace {

// Turns "a/b/c" into "b/c"; a base without a slash comes back whole.
std::string AfterFirstSlash(const std::string& base)
{
    const size_t slash = base.find('/');
    return slash == std::string::npos ? base : base.substr(slash + 1);
}

}  // namespace

AssetInternet::~AssetInternet() = default;

void AssetInternet::Close()
{
    ScopedLock lock(m_lock);
    Internet::Close();
    m_scriptConnection.Close();
    // With the flag down and the bases empty, the next Initialise asks the script host again.
    m_initialised = false;
    m_systemBase.clear();
    m_assetBase.clear();
}

void AssetInternet::Setup(const std::string& agent, const std::string& assetHost,
                          const std::string& scriptHost, int32_t port, bool useProxy)
{
    ScopedLock lock(m_lock);
    m_scriptConnection.Transport().SetRefresh(true);
    m_agent = agent;
    m_assetHost = assetHost;
    m_scriptHost = scriptHost;
    m_port = port;
    m_useProxy = useProxy;
    // Once initialised, the bases survive a new Setup, since Initialise would not ask for them
    // again.
    if (!m_initialised) {
        m_systemBase.clear();
        m_assetBase.clear();
    }
}

bool AssetInternet::Initialise()
{
    ScopedLock lock(m_lock);
    // Both connections are requested on each call, even after the bases are known; the script host
    // is tried only if the asset host succeeded.
    if (InitialiseInternet(m_agent, m_assetHost, m_port, m_useProxy)) {
        m_scriptConnection.InitialiseInternet(m_agent, m_scriptHost, m_port, m_useProxy);
    }
    if (m_initialised) {
        return true;
    }
    // The order matters: AskSystemBase compares its answer with the m_assetHost, and may copy the
    // m_assetBase, that this call sets.
    AskAssetBase();
    AskSystemBase();
    // AskSystemBase alone raises the flag, so a missing system answer makes this false and the
    // next call repeats both questions.
    return m_initialised;
}

void AssetInternet::AskAssetBase()
{
    int32_t contentLength = 0;
    ScopedRequest request(m_scriptConnection, OpenScriptRequest(g_assetBaseScript, contentLength, nullptr, 0));
    std::string answer;
    int64_t declared = 0;
    if (request.Get() == nullptr ||
        !ReadAnswer(m_scriptConnection, request.Get(), answer, declared)) {
        return;
    }
    // A missing Content-Length gives -1 and still takes the id from the headers; a declared length
    // of 0 keeps the old one.
    if (declared != 0) {
        m_serverId = m_scriptConnection.GetHeaderId(request.Get());
    }
    if (answer.empty()) {
        return;
    }
    const size_t slash = answer.find('/');
    // Without a slash the whole answer is a host name, and m_assetBase stays as it was.
    if (slash == std::string::npos) {
        m_assetHost = answer;
        return;
    }
    // An answer "host/a/b" gives the host "host" and the base "a/b"; GetAssetBuild then answers
    // "b".
    m_assetHost = answer.substr(0, slash);
    m_assetBase = answer.substr(slash + 1);
    Log(LogFile::kLevelTrace, FormatString("asseturl set to %s-%s", m_assetHost.c_str(), m_assetBase.c_str()));
}

void AssetInternet::AskSystemBase()
{
    int32_t contentLength = 0;
    ScopedRequest request(m_scriptConnection, OpenScriptRequest(g_systemBaseScript, contentLength, nullptr, 0));
    std::string answer;
    int64_t declared = 0;
    // Returning here leaves m_initialised false, so a later Initialise tries again.
    if (request.Get() == nullptr ||
        !ReadAnswer(m_scriptConnection, request.Get(), answer, declared) || answer.empty()) {
        return;
    }
    const size_t slash = answer.find('/');
    // An answer with no slash names no path of its own, so the system files share the asset base.
    if (slash == std::string::npos) {
        m_systemBase = m_assetBase;
    } else if (answer.compare(0, slash, m_assetHost) == 0 && slash == m_assetHost.size()) {
        m_systemBase = answer.substr(slash + 1);
        Log(LogFile::kLevelTrace,
            FormatString("systemturl set to %s-%s", m_assetHost.c_str(), m_systemBase.c_str()));
    }
    // Reached for every non-empty answer, whichever branch was taken.
    m_initialised = true;
}

// Reads until the wanted count is reached or a read returns zero or less. A connection that ends
// early still gives true with a shorter answer, so callers must check the size themselves.
bool AssetInternet::ReadAnswer(Internet& connection, HINTERNET request, std::string& answer,
                               int64_t& declaredLength)
{
    answer.clear();
    if (!connection.Transport().QueryContentLength(request, declaredLength)) {
        declaredLength = -1;
    } else if (declaredLength > kMaxScriptAnswer) {
        Log(LogFile::kLevelWarning, FormatString("Script answer of %lld bytes refused", (long long)declaredLength));
        return false;
    }
    // Without a declared length one byte more than the limit is requested: 4097 bytes received
    // prove the answer too long, while 4096 are still accepted.
    const int64_t wanted = declaredLength >= 0 ? declaredLength : kMaxScriptAnswer + 1;
    char buffer[kMaxScriptAnswer + 1];
    while (int64_t(answer.size()) < wanted) {
        // A read may deliver only part of the answer, so each pass asks for the remainder, which
        // never exceeds the buffer.
        const int32_t count = connection.Read(request, buffer, int32_t(wanted - int64_t(answer.size())));
        if (count <= 0) {
            break;
        }
        answer.append(buffer, size_t(count));
    }
    if (int64_t(answer.size()) > kMaxScriptAnswer) {
        Log(LogFile::kLevelWarning, "Script answer longer than 4096 bytes refused");
        answer.clear();
        return false;
    }
    return true;
}

std::string AssetInternet::GetAssetBase()
{
    // Initialise takes and releases m_lock itself; the lock below covers just the copy.
    Initialise();
    ScopedLock lock(m_lock);
    return m_assetBase;
}

std::string AssetInternet::GetSystemBase()
{
    Initialise();
    ScopedLock lock(m_lock);
    return m_systemBase;
}

std::string AssetInternet::GetAssetBuild()
{
    Initialise();
    ScopedLock lock(m_lock);
    return AfterFirstSlash(m_assetBase);
}

std::string AssetInternet::GetSystemBuild()
{
    Initialise();
    ScopedLock lock(m_lock);
    return AfterFirstSlash(m_systemBase);
}

void AssetInternet::SetAssetBase(const std::string& base)
{
    ScopedLock lock(m_lock);
    m_assetBase = base;
}

void AssetInternet::SetSystemBase(const std::string& base)
{
    ScopedLock lock(m_lock);
    m_systemBase = base;
}

std::wstring AssetInternet::GetServerId()
{
    ScopedLock lock(m_lock);
    return m_serverId;
}

std::string AssetInternet::GetAssetHost()
{
    ScopedLock lock(m_lock);
    return m_assetHost;
}

bool AssetInternet::IsUpToDate(const std::string& hashPath, Hash16& hash, bool* answered)
{
    Initialise();
    // Cleared first, so that each failure path leaves a zero hash for the caller.
    hash.Clear();
    if (answered != nullptr) {
        *answered = false;
    }
    int32_t contentLength = 0;
    ScopedRequest request(m_scriptConnection, OpenScriptRequest(hashPath, contentLength, nullptr, 0));
    if (request.Get() == nullptr) {
        return false;
    }
    std::string answer;
    int64_t declared = 0;
    // A declared length other than 16 is refused; an undeclared one is judged below by the bytes
    // that arrived.
    if (!ReadAnswer(m_scriptConnection, request.Get(), answer, declared) ||
        (declared >= 0 && declared != int64_t(sizeof(hash.bytes)))) {
        return false;
    }
    if (answer.size() != sizeof(hash.bytes)) {
        if (declared >= 0) {
            Log(LogFile::kLevelInformation, "IsUpToDate - not enough data available, zeroing hash");
            Log(LogFile::kLevelInformation, ":Request was '" + hashPath + "'");
        }
        return false;
    }
    std::memcpy(hash.bytes, answer.data(), sizeof(hash.bytes));
    if (answered != nullptr) {
        *answered = true;
    }
    // Sixteen zero bytes count as answered but still give false, which lets the caller tell them
    // from a failed request.
    return !hash.IsZero();
}

int64_t AssetInternet::SubmitBatch(const std::string& list)
{
    Initialise();
    // The builds are the bases after their first slash: a base "a/b" is sent as "b".
    const std::string path = std::string(g_sizeScript) +
                             FormatString("?v=%d&build=%s&system=%s", 1, GetAssetBuild().c_str(),
                                          GetSystemBuild().c_str());
    int32_t contentLength = 0;
    static const char empty = '\0';
    ScopedRequest request(m_scriptConnection, OpenScriptRequest(path, contentLength,
                                                                list.empty() ? &empty : list.data(),
                                                                int32_t(list.size())));
    if (request.Get() == nullptr) {
        return 0;
    }
    std::string answer;
    int64_t declared = 0;
    const bool read = ReadAnswer(m_scriptConnection, request.Get(), answer, declared);
    // The declared length decides when there is one, otherwise the number of bytes received. A
    // declared 4 that arrives short passes this test.
    if (!read || (declared >= 0 && declared != 4) || (declared < 0 && answer.size() != 4)) {
        Log(LogFile::kLevelWarning, "SubmitBatch - data size request failed, incorrect size return");
        return 1;
    }
    if (answer.empty()) {
        Log(LogFile::kLevelWarning,
            FormatString("SubmitBatch - InternetReadFile failed for size request (%d)", int(GetLastError())));
        return 0;
    }
    // Starting from zeros makes the missing high bytes of a short answer count as 0. Bytes 00 10
    // 00 00 give 4096.
    uint8_t bytes[4] = {0, 0, 0, 0};
    std::memcpy(bytes, answer.data(), answer.size() < 4 ? answer.size() : 4);
    const uint32_t value = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
                           (uint32_t(bytes[3]) << 24);
    // The cast through int32_t keeps the sign, so FF FF FF FF becomes -1.
    return int64_t(int32_t(value));
}

std::string AssetInternet::GetCiderList()
{
    if (!Initialise()) {
        return std::string();
    }
    int32_t contentLength = 0;
    // This script is fetched from the asset host, so the request and ReadAnswer both use this
    // object instead of m_scriptConnection.
    ScopedRequest request(*this, OpenAssetRequest(g_ciderScript, contentLength, 0));
    std::string answer;
    int64_t declared = 0;
    if (request.Get() == nullptr || !ReadAnswer(*this, request.Get(), answer, declared)) {
        return std::string();
    }
    // Cuts the answer at its first NUL; without one, find gives npos and substr keeps everything.
    return answer.substr(0, answer.find('\0'));
}

void AssetInternet::TraceOpen(const std::string& path)
{
    // The level is tested first to avoid building the string when tracing is off.
    if (IsLogging(LogFile::kLevelTrace)) {
        Log(LogFile::kLevelTrace, "OpenRequest(\"" + path + "\")");
    }
}

void AssetInternet::TraceOpened(const std::string& path, int32_t contentLength)
{
    if (IsLogging(LogFile::kLevelTrace)) {
        Log(LogFile::kLevelTrace, FormatString("OpenRequest - succeeded, content length %d", int(contentLength)));
        Log(LogFile::kLevelTrace, ":Request was '" + path + "'");
    }
}

// Opens on the asset host, passing rangeStart through; a null result comes with contentLength 0.
HINTERNET AssetInternet::OpenAssetRequest(const std::string& path, int32_t& contentLength, int32_t rangeStart)
{
    TraceOpen(path);
    HINTERNET request = OpenRequest(path, std::string(), nullptr, 0, false, rangeStart);
    contentLength = request != nullptr ? GetContentLength(request) : 0;
    if (request != nullptr) {
        TraceOpened(path, contentLength);
    }
    return request;
}

// The counterpart for the script host: it can carry post data and always passes a range start of
// 0.
HINTERNET AssetInternet::OpenScriptRequest(const std::string& path, int32_t& contentLength,
                                           const void* postData, int32_t postLength)
{
    TraceOpen(path);
    HINTERNET request = m_scriptConnection.OpenRequest(path, std::string(), postData, postLength, false, 0);
    contentLength = request != nullptr ? m_scriptConnection.GetContentLength(request) : 0;
    if (request != nullptr) {
        TraceOpened(path, contentLength);
    }
    return request;
}

}  // namespace CKest
