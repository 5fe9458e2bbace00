// The main thread's start of the UI thread: the library files, the binding, the thread and the
// wait for its first line.
#include "bootstrap/AssetSteps.h"
#include "bootstrap/Bootstrapper.h"
#include "bootstrap/FatalError.h"
#include "bootstrap/UiLibrary.h"
#include "bootstrap/UiThread.h"
#include "framework/core/ClientEnvironment.h"
#include "framework/fileal/FileALDirect.h"

namespace {
constexpr int kErrorLibraryDownload = 19;
constexpr int kErrorDialog = 22;
}

void Bootstrapper::StartUiThread(HINSTANCE instance)
{
    // With self-update enabled, the full and the lite library file are each fetched when missing
    // from disk. This must come before LoadUiLibrary, which needs a file to load. A file already
    // present is kept as it is, with no look at its age.
    if (m_flags.selfUpdateEnabled) {
        for (bool lite : {false, true}) {
            const char* name = UiLibraryFileName(false, lite);
            if (!g_fileSystem->Exists(name) && !DownloadSystemFile(name)) {
                FatalError(kErrorLibraryDownload);
            }
        }
    }
    LoadUiLibrary(GetClientEnvironment().platform == PlatformMacWrapper);
    m_bootLog->LogTrace("Starting UI thread");
    g_uiThread = new CKest::UIThread(m_bootLog.get(), instance);
    m_bootLog->LogTrace("Waiting for UI thread");
    // A false answer means no UI is there to take lines, so the start ends here instead of posting
    // to it.
    if (!g_uiThread->AwaitFirstEvent()) {
        m_bootLog->LogError("Bootstrapper::StartUiThread - the UI thread ended without a line");
        FatalError(kErrorDialog);
    }
    m_bootLog->LogTrace("UI Thread initialised");
    // The asset server goes to the UI first, before the first message text.
    PostUiLine("@@SERVER@@" + m_config.assetServer);
    PostUiLine("TXT_MSG_INITIALIZING");
}
