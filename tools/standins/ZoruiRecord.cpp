// Stand-in for a user-interface library (zorui_record*.dll): exports all nineteen names the
// launcher binds plus ZORUI_GetVersion, and appends each call as one JSON line, with its
// arguments and the calling thread, to "<library name>_calls.jsonl" beside itself. From
// ZORUI_Init to ZORUI_MainDlg_Destroy a timer reads "<library name>_requests.txt" there: each new line "cancel",
// "play", "playlow", "autoplay 0|1", "yes <number>", "no" fires the registered callback (and
// records its result), "close" does what the real dialog does on WM_CLOSE (posts the quit).
// Variants by definition: ZORUI_RECORD_NO_CREATE (no ZORUI_MainDlg_Create),
// ZORUI_RECORD_CREATE_FAILS (it answers false), ZORUI_RECORD_NO_PROGRESS (no
// ZORUI_MainDlg_SetProgressValue), ZORUI_RECORD_SLOW_DESTROY (ZORUI_MainDlg_Destroy takes 7 s).
// Called on one thread, the launcher's UI thread.
#include "tools/msgbox/Utf8Json.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

// Logs the calls made into the library and plays back user actions written to a text file. An
// exported function turns its arguments into JSON text and passes them to Record, which appends a
// line to the log; the callback setters go through Keep, which also stores the pointer in a global
// slot. A thread timer started by ZORUI_Init runs ReadRequests, which hands new request lines to
// Fire, and Fire calls the stored pointers. The globals have no lock, so calls and timer must stay
// on one thread, and that thread must dispatch messages for the timer to run.
#define RECORD_EXPORT extern "C" __declspec(dllexport)

namespace {

// Set in DllMain before any export can run. Stem needs it: with a null handle the system would
// return the running program's path, and the files would land beside that instead.
HMODULE g_module = nullptr;
// Opened by the first Record call and kept open for later ones. A failed open leaves the value
// invalid, so the next call tries again.
HANDLE g_calls = INVALID_HANDLE_VALUE;
UINT_PTR g_timer = 0;
// Number of request lines already handled. The file is read from its start at each tick, so
// requests have to be appended; shortening the file or rewriting old lines would make new ones go
// unnoticed.
size_t g_requestsDone = 0;

using Callback = void(__cdecl*)();
using AutoPlayCallback = bool(__cdecl*)(bool);
using PointerCallback = void(__cdecl*)(INT_PTR);

Callback g_cancel = nullptr;
Callback g_play = nullptr;
Callback g_playLow = nullptr;
AutoPlayCallback g_autoPlay = nullptr;
PointerCallback g_yes = nullptr;
Callback g_no = nullptr;

// The library's path without ".dll".
std::wstring Stem()
{
    wchar_t path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(g_module, path, MAX_PATH);
    std::wstring stem(path, length);
    size_t dot = stem.rfind(L'.');
    return dot == std::wstring::npos ? stem : stem.substr(0, dot);
}

// Puts arguments between the brackets unescaped, so callers must pass finished JSON values
// separated by commas. "3, 1" becomes "args": [3, 1], and an empty string gives an empty list.
void Record(const char* name, const std::string& arguments)
{
    if (g_calls == INVALID_HANDLE_VALUE) {
        // With append access alone, writes go to the end of the file, so lines from earlier runs
        // stay. The sharing flags let a test read the log while the handle is open.
        g_calls = CreateFileW((Stem() + L"_calls.jsonl").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    std::string line = std::string("{\"call\": \"") + name + "\", \"args\": [" + arguments +
                       "], \"thread\": " + std::to_string(GetCurrentThreadId()) + "}\n";
    DWORD written = 0;
    WriteFile(g_calls, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

std::string Wide(const wchar_t* text)
{
    // A null pointer is logged as a bare null, which keeps it distinct from an empty string,
    // logged as "".
    return text == nullptr ? "null" : JsonString(text);
}

std::string Narrow(const char* text)
{
    if (text == nullptr) {
        return "null";
    }
    // Passing -1 makes the count include the ending zero, so "abc" gives 4. A failed conversion
    // gives 0; the buffer then holds one zero character and the text is logged as empty.
    int size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(size > 0 ? size : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], size);
    return JsonString(wide.c_str());
}

// Logs whether a pointer was given and not its value, since addresses can differ from run to run.
std::string Flag(const void* pointer)
{
    return pointer != nullptr ? "true" : "false";
}

// A setter's work: holds the callback for the requests and records whether one was given.
template <typename Function>
void Keep(Function& slot, Function callback, const char* name)
{
    // Passing null clears the slot, and Fire then refuses the matching request.
    slot = callback;
    Record(name, Flag(reinterpret_cast<void*>(callback)));
}

// A request whose callback is not registered fails its condition and falls through to the refusal,
// as do unknown words and blank lines. The outcome is logged after the callback returns, so calls
// the callback makes into this library appear before it.
void Fire(const std::string& request)
{
    if (request == "cancel" && g_cancel) {
        g_cancel();
    } else if (request == "play" && g_play) {
        g_play();
    } else if (request == "playlow" && g_playLow) {
        g_playLow();
    } else if (request.rfind("autoplay ", 0) == 0 && g_autoPlay) {
        // "autoplay 1" passes true and any other ending passes false. The callback's answer is
        // logged in place of the "request done" line, hence the early return.
        bool result = g_autoPlay(request.substr(9) == "1");
        Record("callback AutoPlay", result ? "true" : "false");
        return;
    } else if (request.rfind("yes ", 0) == 0 && g_yes) {
        // "yes 42" passes 42; text that is not a number passes 0.
        g_yes(static_cast<INT_PTR>(std::strtoll(request.substr(4).c_str(), nullptr, 10)));
    } else if (request == "no" && g_no) {
        g_no();
    } else if (request == "close") {
        // The quit goes to the queue of the calling thread. The timer runs there too, so it ends
        // the message loop that dispatched this call.
        PostQuitMessage(0);
    } else {
        Record("request refused", JsonString(std::wstring(request.begin(), request.end())));
        return;
    }
    Record("request done", JsonString(std::wstring(request.begin(), request.end())));
}

void CALLBACK ReadRequests(HWND, UINT, UINT_PTR, DWORD)
{
    HANDLE file = CreateFileW((Stem() + L"_requests.txt").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
        text.append(buffer, got);
    }
    CloseHandle(file);
    std::istringstream requests(text);
    std::string line;
    for (size_t number = 0; std::getline(requests, line); ++number) {
        // The file is read as raw bytes, so lines ending in CR LF still carry the CR, which would
        // make "play" match nothing.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (number == g_requestsDone) {
            // Counted before firing: a callback that dispatches messages can let the timer run
            // this function again, and the same line would otherwise fire twice.
            ++g_requestsDone;
            Fire(line);
        }
    }
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = module;
        DisableThreadLibraryCalls(module);
    }
    return TRUE;
}

RECORD_EXPORT bool __cdecl ZORUI_Init(HINSTANCE instance)
{
    Record("ZORUI_Init", Flag(instance));
    // Without a window the timer is bound to the calling thread, and the system picks its number,
    // which KillTimer needs later.
    g_timer = SetTimer(nullptr, 0, 100, ReadRequests);
    return true;
}

RECORD_EXPORT void __cdecl ZORUI_Destroy()
{
    Record("ZORUI_Destroy", "");
}

RECORD_EXPORT int32_t __cdecl ZORUI_GetVersion()
{
    Record("ZORUI_GetVersion", "");
    return 1;
}

#ifndef ZORUI_RECORD_NO_CREATE
RECORD_EXPORT bool __cdecl ZORUI_MainDlg_Create()
{
    Record("ZORUI_MainDlg_Create", "");
#ifdef ZORUI_RECORD_CREATE_FAILS
    // Set after Record, whose file calls could otherwise overwrite the error the caller may read.
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return false;
#else
    return true;
#endif
}
#endif

RECORD_EXPORT bool __cdecl ZORUI_MainDlg_Destroy()
{
    Record("ZORUI_MainDlg_Destroy", "");
    // Stops the requests before the teardown goes on. Clearing the number makes a second call skip
    // this step.
    if (g_timer != 0) {
        KillTimer(nullptr, g_timer);
        g_timer = 0;
    }
#ifdef ZORUI_RECORD_SLOW_DESTROY
    Sleep(7000);
    // This second line shows that the wait ran to its end; if it is absent, the process or thread
    // ended during the sleep.
    Record("ZORUI_MainDlg_Destroy returns", "");
#endif
    return true;
}

RECORD_EXPORT void __cdecl ZORUI_MainDlg_SetElementValueString(int32_t element, const wchar_t* text)
{
    Record("ZORUI_MainDlg_SetElementValueString", std::to_string(element) + ", " + Wide(text));
}

#ifndef ZORUI_RECORD_NO_PROGRESS
RECORD_EXPORT void __cdecl ZORUI_MainDlg_SetProgressValue(float value)
{
    char number[32];
    // A finite value prints as a valid JSON number with up to six significant digits: 0.5 stays
    // 0.5 and a third becomes 0.333333.
    snprintf(number, sizeof(number), "%.6g", static_cast<double>(value));
    Record("ZORUI_MainDlg_SetProgressValue", number);
}
#endif

RECORD_EXPORT void __cdecl ZORUI_MainDlg_SetElementState(int32_t element, int32_t state)
{
    Record("ZORUI_MainDlg_SetElementState", std::to_string(element) + ", " + std::to_string(state));
}

RECORD_EXPORT void __cdecl ZORUI_MainDlg_SetWindowTitle(const wchar_t* title)
{
    Record("ZORUI_MainDlg_SetWindowTitle", Wide(title));
}

RECORD_EXPORT void __cdecl ZORUI_MainDlg_SetCancelCallback(Callback callback)
{
    Keep(g_cancel, callback, "ZORUI_MainDlg_SetCancelCallback");
}

RECORD_EXPORT void __cdecl ZORUI_MainDlg_SetPlayCallback(Callback callback)
{
    Keep(g_play, callback, "ZORUI_MainDlg_SetPlayCallback");
}

RECORD_EXPORT void __cdecl ZORUI_MainDlg_SetPlayLowDetailCallback(Callback callback)
{
    Keep(g_playLow, callback, "ZORUI_MainDlg_SetPlayLowDetailCallback");
}

RECORD_EXPORT void __cdecl ZORUI_MainDlg_SetAutoPlayCallback(AutoPlayCallback callback)
{
    Keep(g_autoPlay, callback, "ZORUI_MainDlg_SetAutoPlayCallback");
}

RECORD_EXPORT void __cdecl ZORUI_MainDlg_SetAutoPlayEnabled(bool enabled)
{
    Record("ZORUI_MainDlg_SetAutoPlayEnabled", enabled ? "true" : "false");
}

RECORD_EXPORT void __cdecl ZORUI_MainDlg_BrowserInit()
{
    Record("ZORUI_MainDlg_BrowserInit", "");
}

RECORD_EXPORT void __cdecl ZORUI_MainDlg_BrowserNavigate(const char* address)
{
    Record("ZORUI_MainDlg_BrowserNavigate", Narrow(address));
}

RECORD_EXPORT void __cdecl ZORUI_OpenExternalBrowser(INT_PTR value)
{
    Record("ZORUI_OpenExternalBrowser", std::to_string(static_cast<long long>(value)));
}

RECORD_EXPORT bool __cdecl ZORUI_RegisterDlg_Create(const char* text)
{
    Record("ZORUI_RegisterDlg_Create", Narrow(text));
    return true;
}

RECORD_EXPORT void __cdecl ZORUI_RegisterDlg_SetYesCallback(PointerCallback callback)
{
    Keep(g_yes, callback, "ZORUI_RegisterDlg_SetYesCallback");
}

RECORD_EXPORT void __cdecl ZORUI_RegisterDlg_SetNoCallback(Callback callback)
{
    Keep(g_no, callback, "ZORUI_RegisterDlg_SetNoCallback");
}
