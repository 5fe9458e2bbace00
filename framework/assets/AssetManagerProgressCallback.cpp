// The base bodies of the progress interface: nothing is counted, only the cancel word is read.
#include "framework/assets/AssetManagerProgressCallback.h"

namespace CKest {

AssetManagerProgressCallback::~AssetManagerProgressCallback() = default;

void AssetManagerProgressCallback::Begin(int64_t, int32_t)
{
}

void AssetManagerProgressCallback::End()
{
}

void AssetManagerProgressCallback::Reset()
{
}

void AssetManagerProgressCallback::AddSkipped(uint64_t)
{
}

void AssetManagerProgressCallback::AddDownloaded(uint64_t)
{
}

void AssetManagerProgressCallback::AddProcessed(uint64_t)
{
}

void AssetManagerProgressCallback::ClearCounters()
{
}

void AssetManagerProgressCallback::Step(int64_t, int64_t)
{
}

void AssetManagerProgressCallback::Post(const std::string&)
{
}

bool AssetManagerProgressCallback::ShouldContinue()
{
    return cancelWord.Get() == 0;
}

bool ShouldContinue(AssetManagerProgressCallback* callback)
{
    return callback == nullptr || callback->ShouldContinue();
}

}  // namespace CKest
