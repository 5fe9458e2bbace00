// The download workers and their scheduler. A worker posts exactly one bool to the batch's
// results queue and ends; the scheduler runs on the main thread, keeps at most maxRunning
// workers going, and deletes each worker once it has been joined (or was never started).
#pragma once

#include "framework/core/Thread.h"

#include <cstdint>
#include <list>
#include <set>
#include <string>

namespace CKest {
class ArchiveAssetManager;
class AssetManagerProgressCallback;
}

struct UpdaterBatch {
    std::list<CKest::Thread<bool>*>* workers = nullptr;
    ThreadMessageQueue<bool>* results = nullptr;
    int32_t maxRunning = 3;
    // The running manager's callback: once it says stop, no more workers start. Null never stops.
    CKest::AssetManagerProgressCallback* callback = nullptr;
};

// Fetches its names one after another and stops at the first failure.
class FileUpdater : public CKest::Thread<bool> {
public:
    FileUpdater(CKest::ArchiveAssetManager* manager, ThreadMessageQueue<bool>* results,
                const std::string& archiveName, const std::set<std::string>& names);
    void Run() override;
    ~FileUpdater() override;

private:
    CKest::ArchiveAssetManager* manager;
    std::string archiveName;
    std::set<std::string> names;
};

// Fetches a whole archive, or applies one delta archive to it when deltaName is not empty.
class ArchiveUpdater : public CKest::Thread<bool> {
public:
    ArchiveUpdater(CKest::ArchiveAssetManager* manager, ThreadMessageQueue<bool>* results,
                   const std::string& fileName, const std::string& archiveName,
                   const std::string& deltaName);
    void Run() override;
    ~ArchiveUpdater() override;

private:
    CKest::ArchiveAssetManager* manager;
    std::string fileName;
    std::string archiveName;
    std::string deltaName;
};

// True when every result received was true. A worker whose start is refused counts as false;
// after a cancel the workers not yet started are skipped and do not count.
bool RunUpdaterThreads(UpdaterBatch& batch);
