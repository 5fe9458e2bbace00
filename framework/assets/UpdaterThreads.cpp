// The workers' bodies and the scheduler.
#include "framework/assets/UpdaterThreads.h"

#include "framework/assets/ArchiveAssetManager.h"

#include <windows.h>

FileUpdater::FileUpdater(CKest::ArchiveAssetManager* owner, ThreadMessageQueue<bool>* results,
                         const std::string& archive, const std::set<std::string>& fileNames)
    : CKest::Thread<bool>(results), manager(owner), archiveName(archive), names(fileNames)
{
}

FileUpdater::~FileUpdater() = default;

// Each path posts once. RunUpdaterThreads counts one result per started worker and would wait
// forever for a missing one.
void FileUpdater::Run()
{
    // The names go over as one set so that the manager can commit them in groups.
    if (archiveName.empty()) {
        Post(manager->DownloadSystemFiles(names));
        return;
    }
    bool result = true;
    for (const std::string& name : names) {
        if (!manager->DownloadOne(name, archiveName)) {
            result = false;
            break;
        }
    }
    Post(result);
}

ArchiveUpdater::ArchiveUpdater(CKest::ArchiveAssetManager* owner, ThreadMessageQueue<bool>* results,
                               const std::string& file, const std::string& archive,
                               const std::string& delta)
    : CKest::Thread<bool>(results), manager(owner), fileName(file), archiveName(archive), deltaName(delta)
{
}

ArchiveUpdater::~ArchiveUpdater() = default;

void ArchiveUpdater::Run()
{
    Post(deltaName.empty() ? manager->FetchArchive(fileName, archiveName)
                           : manager->ApplyDeltaArchive(deltaName, archiveName));
}

bool RunUpdaterThreads(UpdaterBatch& batch)
{
    std::list<CKest::Thread<bool>*>& workers = *batch.workers;
    std::set<CKest::Thread<bool>*> started;
    auto next = workers.begin();
    size_t running = 0;
    size_t received = 0;
    bool result = true;
    auto startMore = [&]() {
        while (next != workers.end() && running < size_t(batch.maxRunning > 0 ? batch.maxRunning : 1)) {
            if (g_threadManager.StartThread(*next)) {
                started.insert(*next);
                ++running;
            } else {
                result = false;
                ++received;
            }
            ++next;
        }
    };
    startMore();
    while (received < workers.size() && running > 0) {
        bool item = false;
        if (batch.results->Pop(INFINITE, item) != kQueueItem) {
            continue;
        }
        result = result && item;
        ++received;
        --running;
        if (next == workers.end()) {
            continue;
        }
        if (CKest::ShouldContinue(batch.callback)) {
            startMore();
        } else {
            received += size_t(std::distance(next, workers.end()));
            next = workers.end();
        }
    }
    for (CKest::Thread<bool>*& worker : workers) {
        if (started.count(worker) == 0 || g_threadManager.WaitThread(worker, 5000)) {
            delete worker;
            worker = nullptr;
        }
    }
    workers.remove(nullptr);
    return result;
}
