// The asset-server client: the connection to the asset host (the base part) and one to the
// script host, the build paths the script host names, and the questions asked of the scripts.
// One static object, g_assetInternet. The launcher configures it on the main thread; workers
// then ask concurrently. One lock guards connecting and the writes of Initialise; getters
// answer copies.
#pragma once

#include "framework/assets/Hash16.h"
#include "framework/assets/Internet.h"
#include "framework/core/Mutex.h"

#include <cstdint>
#include <string>

namespace CKest {

class AssetInternet : public Internet {
public:
    // Script answers longer than this are refused.
    static constexpr int64_t kMaxScriptAnswer = 4096;

    AssetInternet() = default;
    ~AssetInternet() override;

    void Close() override;

    void Setup(const std::string& agent, const std::string& assetHost, const std::string& scriptHost,
               int32_t port, bool useProxy);
    // Connects both hosts and, until it has once succeeded, asks the script host for the bases.
    bool Initialise();
    std::string GetAssetBase();
    std::string GetSystemBase();
    // The base after its first '/'.
    std::string GetAssetBuild();
    std::string GetSystemBuild();
    void SetAssetBase(const std::string& base);
    void SetSystemBase(const std::string& base);
    std::wstring GetServerId();
    std::string GetAssetHost();

    // True when the hash script answered 16 bytes that are not all zero. answered, when given,
    // tells whether 16 bytes arrived at all.
    bool IsUpToDate(const std::string& hashPath, Hash16& hash, bool* answered = nullptr);
    // The size script's i32 total for the listed names; 0 without an answer, 1 for one of
    // another length.
    int64_t SubmitBatch(const std::string& list);
    std::string GetCiderList();

    HINTERNET OpenAssetRequest(const std::string& path, int32_t& contentLength, int32_t rangeStart);
    HINTERNET OpenScriptRequest(const std::string& path, int32_t& contentLength, const void* postData,
                                int32_t postLength);

private:
    // Reads a whole script answer of at most kMaxScriptAnswer bytes; false when it is longer.
    // declaredLength is -1 when the answer came without a Content-Length.
    bool ReadAnswer(Internet& connection, HINTERNET request, std::string& answer, int64_t& declaredLength);
    void TraceOpen(const std::string& path);
    void TraceOpened(const std::string& path, int32_t contentLength);
    void AskAssetBase();
    void AskSystemBase();

    std::string m_assetHost;
    std::string m_scriptHost;
    int32_t m_port = 0;
    bool m_useProxy = false;
    bool m_initialised = false;
    std::string m_agent;
    std::string m_assetBase;
    std::string m_systemBase;
    std::wstring m_serverId;
    Internet m_scriptConnection;
    Mutex m_lock;
};

}  // namespace CKest

extern const char g_assetBaseScript[];
extern const char g_systemBaseScript[];
extern const char g_sizeScript[];
extern const char g_hashScript[];
extern const char g_ciderScript[];
extern const char g_predownloadBaseScript[];

extern CKest::AssetInternet g_assetInternet;
