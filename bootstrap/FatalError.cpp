// The fatal-error table, its message box and the end of the process.
#include "bootstrap/FatalError.h"

#include "bootstrap/AssetSteps.h"
#include "bootstrap/BootLog.h"
#include "bootstrap/ConnectivityProbe.h"
#include "bootstrap/ProcessEnd.h"
#include "framework/core/Strings.h"
#include "framework/core/LocalisedText.h"

#include <windows.h>

#include <cwchar>

namespace {

// Turns an error code or a ready text into a log entry, a message box and the end of the process.
// For a code, the table supplies the message token and says whether the connection is probed
// before the box is shown. The log is written before the box opens, so the error is recorded even
// while the box waits for the user. FatalError and FatalErrorText both finish in EndProcess and do
// not return.
constexpr int kFatalExitCode = 1;

// The last row must stay the unknown error, because FindErrorEntry falls back to it by position.
// The other rows are found by their code.
const ErrorTableEntry kErrorTable[kErrorTableSize] = {
    {0, true, "TXT_NO_ERROR"},
    {1, true, "TXT_CANT_CONTACT_ASSET_SERVER"},
    {2, true, "TXT_FAILED_TO_SELF_UPDATE"},
    {3, true, "TXT_FAILED_TO_SELF_UPDATE_2"},
    {4, false, "TXT_FAILED_TO_SELF_LAUNCH"},
    {5, false, "TXT_FAILED_TO_SELF_LAUNCH_2"},
    {6, false, "TXT_VISTA_NEEDS_ADMIN_RIGHTS"},
    {7, false, "TXT_FAILED_TO_COPY_BOOTSTRAPPER"},
    {8, true, "TXT_FAILED_TO_UPDATE_MANIFEST"},
    {9, false, "TXT_FAILED_TO_INIT_MANIFEST"},
    {10, true, "TXT_FAILED_TO_UPDATE_HASH_FILES"},
    {11, true, "TXT_FAILED_TO_DOWNLOAD_ALL_FILES"},
    {12, false, "TXT_FAILED_TO_LAUNCH_ZORGAME"},
    {13, false, "TXT_ARCHIVE_PROBLEM"},
    {14, false, "TXT_CONNECTION_OFFLINE"},
    {15, false, "TXT_NO_INTERNET"},
    {16, false, "TXT_NO_ZOR_SERVER"},
    {17, false, "TXT_NO_1ST_SERVER_2ND_EXISTS_BUT_NOT_UPTODATE"},
    {18, false, "TXT_INVALID_SERVER_PATH"},
    {19, true, "TXT_FAILED_TO_UPDATE_UI"},
    {20, true, "TXT_FAILED_TO_UPDATE_ARCHIVES"},
    {21, false, "TXT_FAILED_TO_LOAD_VALUE_FROM_INI_FILE"},
    {22, false, "TXT_FAILED_TO_SELF_LAUNCH"},
    {23, false, "TXT_MACOSX_MINREQUIREMENTS"},
    {24, true, "TXT_UNKNOWN"},
};

const char kCaptionToken[] = "TXT_ERROR";

}  // namespace

const ErrorTableEntry& FindErrorEntry(int code)
{
    for (const ErrorTableEntry& entry : kErrorTable) {
        if (entry.code == code) {
            return entry;
        }
    }
    return kErrorTable[kErrorTableSize - 1];
}

int ServerNumberFromId(const std::wstring& serverId)
{
    size_t digit = serverId.find_first_of(L"0123456789");
    if (digit == std::wstring::npos) {
        return 0;
    }
    // The text before the first digit is dropped, so an id like "srv12" passes "12" on.
    return ParseIntWide(serverId.substr(digit));
}

std::wstring GetErrorCaption()
{
    LocalisedText caption(kCaptionToken);
    return caption.GetText();
}

std::wstring GetErrorText(int code)
{
    const ErrorTableEntry& entry = FindErrorEntry(code);
    int serverNumber = ServerNumberFromId(GetAssetServerId());
    LocalisedText message(entry.token);
    // With the caption "Error", code 11 and server 3 this starts "Error (11) server 3:". The
    // number shown is the one passed in, even if its message comes from the fallback row.
    return FormatWideString(L"%ls (%d) server %d:\n", GetErrorCaption().c_str(), code, serverNumber) +
           message.GetText();
}

void ShowErrorBox(int code)
{
    MessageBoxW(nullptr, GetErrorText(code).c_str(), GetErrorCaption().c_str(),
                MB_SYSTEMMODAL | MB_ICONERROR);
}

void FatalError(int code)
{
    // GetErrorText asks for the asset server's id after this, so GetAssetServerId has to work with
    // the manager gone.
    DeleteAssetManager();
    // Done before logging, so log and lookup use the same number: -3 and 25 both become 24.
    if (code < 0 || code >= kErrorTableSize) {
        code = kUnknownErrorCode;
    }
    // The log may not exist yet when an early error is raised; the box is shown all the same.
    if (g_bootLog != nullptr) {
        g_bootLog->LogError(WideToNarrow(GetErrorText(code)));
    }
    const ErrorTableEntry& entry = FindErrorEntry(code);
    if (entry.checkConnectivity) {
        ConnectivityProbeResult probe = ProbeConnectivity(code);
        // The box shows the code from the probe, while the log entry above keeps the original one.
        ShowErrorBox(probe.shownCode);
        // EndProcess does not return, so no destructor runs for probe and its session is released
        // by hand.
        probe.session.Reset();
    } else {
        ShowErrorBox(code);
    }
    EndProcess(kFatalExitCode);
}

// Unlike FatalError, this neither deletes the asset manager nor probes the connection.
void FatalErrorText(const std::string& text)
{
    if (g_bootLog != nullptr) {
        g_bootLog->LogError(text);
    }
    MessageBoxW(nullptr, NarrowToWide(text).c_str(), GetErrorCaption().c_str(), MB_OK);
    EndProcess(kFatalExitCode);
}

void FatalErrorTextW(const std::wstring& text)
{
    FatalErrorText(WideToNarrow(text));
}
