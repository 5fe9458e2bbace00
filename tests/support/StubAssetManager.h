// An asset manager for tests and test drivers that need only its public fields (the progress
// callback a decode reports to): every slot it must supply answers failure or nothing.
#pragma once

#include "framework/assets/AssetManager.h"

class StubAssetManager : public CKest::AssetManager {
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
