// The library's entry point and its seven exported functions (C calling convention; ordinals
// by zorui_win.def). All are called on the launcher's UI thread; none lets an exception out.
#include "zorui/MainDialog.h"

#include <windows.h>

#include <cstdint>
#include <new>

namespace {
HINSTANCE g_module = nullptr;

CKest::MainDialog* CurrentMainDialog()
{
    return static_cast<CKest::MainDialog*>(CKest::g_currentDialog);
}
}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    g_module = module;
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(module);
    }
    return TRUE;
}

void __cdecl ZORUI_Destroy()
{
}

int32_t __cdecl ZORUI_GetVersion()
{
    return 1;
}

bool __cdecl ZORUI_Init(HINSTANCE)
{
    return true;
}

bool __cdecl ZORUI_MainDlg_Destroy()
{
    CKest::MainDialog* dialog = CurrentMainDialog();
    // The object stays current while its window goes, so the window's last messages reach it.
    delete dialog;
    CKest::g_currentDialog = nullptr;
    return true;
}

bool __cdecl ZORUI_MainDlg_Create()
{
    // A second dialog replaces the first: its window and bitmap go first.
    ZORUI_MainDlg_Destroy();
    CKest::MainDialog* dialog = new (std::nothrow) CKest::MainDialog(g_module, nullptr);
    if (dialog == nullptr) {
        return false;
    }
    CKest::g_currentDialog = dialog;
    return dialog->Create(std::string());
}

void __cdecl ZORUI_MainDlg_SetElementValueString(int32_t element, const wchar_t* text)
{
    if (CKest::MainDialog* dialog = CurrentMainDialog()) {
        dialog->SetElementText(element, text);
    }
}

void __cdecl ZORUI_MainDlg_SetProgressValue(float value)
{
    if (CKest::MainDialog* dialog = CurrentMainDialog()) {
        if (dialog->GetWindow() != nullptr) {
            dialog->SetProgressValue(value);
        }
    }
}

}  // extern "C"
