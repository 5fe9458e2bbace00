// Run-time binding of the user-interface library: its file name, loading and freeing (main
// thread, before the UI thread starts and after it has ended), and one binder per export name,
// which looks the export up at every call (UI thread) and does nothing, or answers false, when
// no library is loaded or the library lacks it.
#pragma once

#include <windows.h>

#include <cstdint>

// The loaded library; null before LoadUiLibrary and after UnloadUiLibrary.
extern HMODULE g_uiLibrary;

// "zorui_win.dll", "zorui_lite.dll", "zorui_mac.dll" or "zorui_mac_lite.dll".
const char* UiLibraryFileName(bool mac, bool lite);

// How LoadUiLibrary loads the file; LoadLibraryW outside tests.
using UiLibraryLoader = HMODULE(WINAPI*)(LPCWSTR path);
// Replaces the loader; null puts LoadLibraryW back.
void SetUiLibraryLoader(UiLibraryLoader loader);

// Loads the name for (mac, the lite flag) from the current directory, or by its bare name
// under the Mac wrapper; true when a module came back.
bool LoadUiLibrary(bool mac);
// Frees the library when one is loaded; always true.
bool UnloadUiLibrary();

// Callbacks the library calls on the UI thread (C calling convention).
using UiCallback = void(__cdecl*)();
using UiAutoPlayCallback = bool(__cdecl*)(bool enabled);
using UiPointerCallback = void(__cdecl*)(INT_PTR value);

bool UiLibInit(HINSTANCE instance);
void UiLibDestroy();
bool UiLibMainDlgCreate();
bool UiLibMainDlgDestroy();
void UiLibMainDlgSetElementValueString(int32_t element, const wchar_t* text);
void UiLibMainDlgSetProgressValue(float value);
void UiLibMainDlgSetElementState(int32_t element, int32_t state);
void UiLibMainDlgSetWindowTitle(const wchar_t* title);
void UiLibMainDlgSetCancelCallback(UiCallback callback);
void UiLibMainDlgSetPlayCallback(UiCallback callback);
void UiLibMainDlgSetPlayLowDetailCallback(UiCallback callback);
void UiLibMainDlgSetAutoPlayCallback(UiAutoPlayCallback callback);
void UiLibMainDlgSetAutoPlayEnabled(bool enabled);
void UiLibMainDlgBrowserInit();
void UiLibMainDlgBrowserNavigate(const char* address);
void UiLibOpenExternalBrowser(INT_PTR value);
bool UiLibRegisterDlgCreate(const char* text);
void UiLibRegisterDlgSetYesCallback(UiPointerCallback callback);
void UiLibRegisterDlgSetNoCallback(UiCallback callback);
