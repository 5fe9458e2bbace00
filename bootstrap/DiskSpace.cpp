// The free-space check before the file download. Main thread.
#include "bootstrap/InstallationCheck.h"

#include "bootstrap/BootLog.h"
#include "framework/core/Strings.h"

#include <windows.h>

namespace {

// Checks that the drive of the current directory has room for the download plus a tenth and 64 MiB
// to spare. CheckDiskSpace returns true when there is enough room, and also when the download size
// or the free space is unknown, so a failed query does not stop the run. It returns false only
// after telling the user how much is missing.
constexpr uint64_t kSpareBytes = 64ull * 1024 * 1024;

}  // namespace

uint64_t RequiredDiskBytes(uint64_t downloadBytes)
{
    // A float keeps about seven digits, which is enough for an estimate: 100 MiB grows to about
    // 110, and with the spare to about 174 MiB.
    float grown = static_cast<float>(downloadBytes) * 1.1f;
    return static_cast<uint64_t>(grown) + kSpareBytes;
}

uint32_t DiskShortfallMiB(uint64_t required, uint64_t available)
{
    // Required must be greater than available, or the unsigned difference wraps; the caller has
    // checked this. The result is rounded down but is at least 1, so 2.5 MiB gives 2.
    uint64_t mib = (required - available) >> 20;
    return mib == 0 ? 1 : static_cast<uint32_t>(mib);
}

bool CheckDiskSpace(CKest::BootLog* log, uint64_t downloadBytes)
{
    if (downloadBytes == 0) {
        return true;
    }
    // A size script's -1 arrives sign-extended; a tenth more would not fit in 64 bits.
    if (static_cast<int64_t>(downloadBytes) < 0) {
        log->LogInfo(FormatString("CheckDiskSpace - download size %lld is negative - skipping the check",
                                  static_cast<long long>(downloadBytes)));
        return true;
    }
    const uint64_t required = RequiredDiskBytes(downloadBytes);
    ULARGE_INTEGER available;
    // Asks for the bytes available to the calling user, which a disk quota can make smaller than
    // the drive's free space.
    if (!GetDiskFreeSpaceExW(L".", &available, nullptr, nullptr)) {
        log->LogInfo(FormatString("Unable to get free disk space - skipping (%d)", static_cast<int>(GetLastError())));
        return true;
    }
    log->LogTrace(FormatString("Free disk space - 0x%08x%08x bytes", static_cast<unsigned>(available.HighPart),
                               static_cast<unsigned>(available.LowPart)));
    if (available.QuadPart >= required) {
        return true;
    }
    std::wstring text = FormatWideString(
        L"You are very low on disk space.  ZOR requires at least %dMB more disk space free.\nPlease free up some "
        L"space, and then re-run ZOR.",
        static_cast<int>(DiskShortfallMiB(required, available.QuadPart)));
    MessageBoxW(nullptr, text.c_str(), L"Not enough disk space", MB_OK);
    return false;
}
