// The nineteen binders of the user-interface library's exports.
#include "bootstrap/UiLibrary.h"

namespace {

// The export's address, or null; never asks without a library, since GetProcAddress with a
// null module searches the launcher itself.
template <typename Function>
Function Lookup(const char* name)
{
    if (g_uiLibrary == nullptr) {
        return nullptr;
    }
    // Nothing checks Function against the library: the parameter types, result and __cdecl given
    // by the binder must match the real export, or the call corrupts its arguments or the stack.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(g_uiLibrary, name)));
}

// Calls the export when it exists; its result, or the given default without one.
template <typename Result, typename... Arguments>
Result CallWithResult(const char* name, Result otherwise, Arguments... arguments)
{
    // The pointer type is put together from the template arguments, so <bool, HINSTANCE> looks up
    // a bool(__cdecl*)(HINSTANCE). Changing a binder's type list changes the signature used for
    // the call.
    auto function = Lookup<Result(__cdecl*)(Arguments...)>(name);
    return function != nullptr ? function(arguments...) : otherwise;
}

// The counterpart for exports without a result: a missing one is skipped silently, and the caller
// gets no sign of it.
template <typename... Arguments>
void CallExport(const char* name, Arguments... arguments)
{
    auto function = Lookup<void(__cdecl*)(Arguments...)>(name);
    if (function != nullptr) {
        function(arguments...);
    }
}

}  // namespace

bool UiLibInit(HINSTANCE instance)
{
    return CallWithResult<bool, HINSTANCE>("ZORUI_Init", false, instance);
}

void UiLibDestroy()
{
    CallExport("ZORUI_Destroy");
}

bool UiLibMainDlgCreate()
{
    // The false given without the export counts as a failed dialog in the UI thread's Run, which
    // then logs an error and calls FatalError.
    return CallWithResult<bool>("ZORUI_MainDlg_Create", false);
}

bool UiLibMainDlgDestroy()
{
    return CallWithResult<bool>("ZORUI_MainDlg_Destroy", false);
}

void UiLibMainDlgSetElementValueString(int32_t element, const wchar_t* text)
{
    // The text is often a temporary string of the caller, so the pointer is valid only until this
    // call returns.
    CallExport<int32_t, const wchar_t*>("ZORUI_MainDlg_SetElementValueString", element, text);
}

void UiLibMainDlgSetProgressValue(float value)
{
    // The value goes through unscaled and unclamped; ShowProgress prints the same number with a
    // percent sign, so 42 means 42%.
    CallExport<float>("ZORUI_MainDlg_SetProgressValue", value);
}

void UiLibMainDlgSetElementState(int32_t element, int32_t state)
{
    CallExport<int32_t, int32_t>("ZORUI_MainDlg_SetElementState", element, state);
}

void UiLibMainDlgSetWindowTitle(const wchar_t* title)
{
    CallExport<const wchar_t*>("ZORUI_MainDlg_SetWindowTitle", title);
}

void UiLibMainDlgSetCancelCallback(UiCallback callback)
{
    // The callback's own type is __cdecl as well, so a function of another convention does not
    // compile here.
    CallExport<UiCallback>("ZORUI_MainDlg_SetCancelCallback", callback);
}

void UiLibMainDlgSetPlayCallback(UiCallback callback)
{
    CallExport<UiCallback>("ZORUI_MainDlg_SetPlayCallback", callback);
}

void UiLibMainDlgSetPlayLowDetailCallback(UiCallback callback)
{
    CallExport<UiCallback>("ZORUI_MainDlg_SetPlayLowDetailCallback", callback);
}

void UiLibMainDlgSetAutoPlayCallback(UiAutoPlayCallback callback)
{
    // This callback returns a bool to the library, unlike the cancel and play callbacks, hence its
    // separate pointer type.
    CallExport<UiAutoPlayCallback>("ZORUI_MainDlg_SetAutoPlayCallback", callback);
}

void UiLibMainDlgSetAutoPlayEnabled(bool enabled)
{
    CallExport<bool>("ZORUI_MainDlg_SetAutoPlayEnabled", enabled);
}

void UiLibMainDlgBrowserInit()
{
    CallExport("ZORUI_MainDlg_BrowserInit");
}

void UiLibMainDlgBrowserNavigate(const char* address)
{
    CallExport<const char*>("ZORUI_MainDlg_BrowserNavigate", address);
}

void UiLibOpenExternalBrowser(INT_PTR value)
{
    // The value is the one the library gave to OnRegisterYes, returned to it unchanged; the
    // launcher does not interpret it.
    CallExport<INT_PTR>("ZORUI_OpenExternalBrowser", value);
}

bool UiLibRegisterDlgCreate(const char* text)
{
    return CallWithResult<bool, const char*>("ZORUI_RegisterDlg_Create", false, text);
}

void UiLibRegisterDlgSetYesCallback(UiPointerCallback callback)
{
    CallExport<UiPointerCallback>("ZORUI_RegisterDlg_SetYesCallback", callback);
}

void UiLibRegisterDlgSetNoCallback(UiCallback callback)
{
    CallExport<UiCallback>("ZORUI_RegisterDlg_SetNoCallback", callback);
}
