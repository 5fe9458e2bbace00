// The asset tool's progress callback, which counts every report and can cancel after a given
// number of processed blocks, and the minimal asset manager that carries it. Any thread.
#pragma once

#include "framework/assets/AssetManager.h"

#include <atomic>
#include <cstdint>
#include <string>

class ToolProgress : public CKest::AssetManagerProgressCallback {
public:
    // Stops once that many blocks (the header counting as one) were processed; negative: never.
    explicit ToolProgress(int64_t cancelAfterBlocks) : m_cancelAfter(cancelAfterBlocks) {}

    void End() override { ++ends; }
    void AddDownloaded(uint64_t bytes) override;
    void AddProcessed(uint64_t bytes) override;
    bool ShouldContinue() override;

    // The counts as a JSON object.
    std::string ToJson() const;

    std::atomic<int64_t> ends{0};
    std::atomic<int64_t> downloaded{0};
    std::atomic<int64_t> downloadedCalls{0};
    std::atomic<int64_t> processed{0};
    std::atomic<int64_t> processedCalls{0};
    std::atomic<int64_t> checks{0};

private:
    int64_t m_cancelAfter;
};

// Answers failure from every slot it must supply; only its callback field matters here.
class ToolAssetManager : public CKest::AssetManager {
public:
    bool HasArchive(const std::string&) override { return false; }
    bool ArchiveExists(const std::string&) override { return false; }
    bool RemoteAssetExists(const std::string&) override { return false; }
    bool DeleteArchive(const std::string&) override { return false; }
    int32_t RequestUpdateSize(int64_t*) override { return 0; }
    void SetLog(LogFile*) override {}
    CKest::IFile* OpenAsset(const std::string&, bool) override { return nullptr; }
    CKest::IFile* OpenArchiveFile(const std::string&, const std::string&, bool) override { return nullptr; }
    bool AssetExists(const std::string&) override { return false; }
    bool IsArchiveFileUpToDate(const std::string&, const std::string&) override { return false; }
    bool DownloadArchiveFile(const std::string&, const std::string&) override { return false; }
    bool IsSystemFileUpToDate(const std::string&) override { return false; }
    bool DownloadSystemFile(const std::string&) override { return false; }
    bool LoadHashCaches() override { return false; }
    std::string GetBaseDirectory() override { return std::string(); }
};
