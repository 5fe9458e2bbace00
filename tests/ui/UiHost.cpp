// Test host for zorui_win.dll: loads the library by path and runs a script of export calls
// on its one thread, pumping messages between them. Each step that answers something appends
// one JSON line to the output file. Synchronises with the test through marker files.
//
//   ui_host.exe <library path> <script file> <output file>
//
// Script lines (arguments split at the first blanks; text runs to the line's end, UTF-8):
//   init | create | destroy | destroy_library | version
//   text <element> <text>          ZORUI_MainDlg_SetElementValueString
//   progress <float>               ZORUI_MainDlg_SetProgressValue
//   pump <ms>                      dispatch messages for that long
//   signal <file> / await <file>   write a marker file / pump until one exists
//   gdi                            the process's GDI object count
//   windows                        the number of visible dialog windows of the process
//   loop <ms>                      pump until WM_QUIT or the time is up; says which
// Exit code 0 when the script ran, 2 when the library or an export is missing, 3 for bad use.
#include "tools/msgbox/Utf8Json.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::wstring FromUtf8(const std::string& text)
{
    if (text.empty()) {
        return std::wstring();
    }
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size);
    return out;
}

class Output {
public:
    explicit Output(const std::wstring& path) : m_path(path) {}
    void Line(const std::string& json)
    {
        HANDLE file = CreateFileW(m_path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return;
        }
        std::string line = json + "\n";
        DWORD written = 0;
        WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        CloseHandle(file);
    }

private:
    std::wstring m_path;
};

// Dispatches messages for up to milliseconds; false when WM_QUIT came.
bool Pump(DWORD milliseconds)
{
    DWORD start = GetTickCount();
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                return false;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= milliseconds) {
            return true;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - elapsed > 20 ? 20 : milliseconds - elapsed,
                                  QS_ALLINPUT);
    }
}

BOOL CALLBACK CountDialogs(HWND window, LPARAM context)
{
    wchar_t name[16] = {};
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    GetClassNameW(window, name, 16);
    if (processId == GetCurrentProcessId() && IsWindowVisible(window) && lstrcmpW(name, L"#32770") == 0) {
        ++*reinterpret_cast<int*>(context);
    }
    return TRUE;
}

using VoidFn = void(__cdecl*)();
using BoolFn = bool(__cdecl*)();
using InitFn = bool(__cdecl*)(HINSTANCE);
using VersionFn = int32_t(__cdecl*)();
using TextFn = void(__cdecl*)(int32_t, const wchar_t*);
using ProgressFn = void(__cdecl*)(float);

template <typename T>
T Export(HMODULE library, const char* name)
{
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4) {
        return 3;
    }
    HMODULE library = LoadLibraryW(argv[1]);
    if (library == nullptr) {
        return 2;
    }
    auto init = Export<InitFn>(library, "ZORUI_Init");
    auto destroyLibrary = Export<VoidFn>(library, "ZORUI_Destroy");
    auto version = Export<VersionFn>(library, "ZORUI_GetVersion");
    auto create = Export<BoolFn>(library, "ZORUI_MainDlg_Create");
    auto destroy = Export<BoolFn>(library, "ZORUI_MainDlg_Destroy");
    auto setText = Export<TextFn>(library, "ZORUI_MainDlg_SetElementValueString");
    auto setProgress = Export<ProgressFn>(library, "ZORUI_MainDlg_SetProgressValue");
    if (!init || !destroyLibrary || !version || !create || !destroy || !setText || !setProgress) {
        return 2;
    }
    Output output(argv[3]);
    std::ifstream script(argv[2]);
    std::string line;
    while (std::getline(script, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::istringstream words(line);
        std::string command;
        words >> command;
        std::string rest;
        std::getline(words >> std::ws, rest);
        if (command == "init") {
            output.Line(std::string("{\"init\": ") + (init(GetModuleHandleW(nullptr)) ? "true" : "false") + "}");
        } else if (command == "create") {
            output.Line(std::string("{\"create\": ") + (create() ? "true" : "false") + "}");
        } else if (command == "destroy") {
            output.Line(std::string("{\"destroy\": ") + (destroy() ? "true" : "false") + "}");
        } else if (command == "destroy_library") {
            destroyLibrary();
        } else if (command == "version") {
            output.Line("{\"version\": " + std::to_string(version()) + "}");
        } else if (command == "text") {
            size_t space = rest.find(' ');
            int element = std::atoi(rest.substr(0, space).c_str());
            std::wstring text = space == std::string::npos ? std::wstring() : FromUtf8(rest.substr(space + 1));
            setText(element, text.c_str());
        } else if (command == "progress") {
            setProgress(std::strtof(rest.c_str(), nullptr));
        } else if (command == "pump") {
            Pump(static_cast<DWORD>(std::atoi(rest.c_str())));
        } else if (command == "signal") {
            Output(FromUtf8(rest)).Line("{}");
        } else if (command == "await") {
            std::wstring marker = FromUtf8(rest);
            while (GetFileAttributesW(marker.c_str()) == INVALID_FILE_ATTRIBUTES) {
                if (!Pump(50)) {
                    output.Line("{\"quit\": true}");
                    break;
                }
            }
        } else if (command == "gdi") {
            output.Line("{\"gdi\": " + std::to_string(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)) + "}");
        } else if (command == "windows") {
            int count = 0;
            EnumWindows(CountDialogs, reinterpret_cast<LPARAM>(&count));
            output.Line("{\"windows\": " + std::to_string(count) + "}");
        } else if (command == "loop") {
            bool quit = !Pump(static_cast<DWORD>(std::atoi(rest.c_str())));
            output.Line(std::string("{\"quit\": ") + (quit ? "true" : "false") + "}");
        }
    }
    output.Line("{\"end\": true}");
    return 0;
}
