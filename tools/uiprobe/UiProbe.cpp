// Test helper (console program): finds the launcher's splash dialog (a visible "#32770" window
// with a "msctls_progress32" child 1000) of a program, waits for it or for a status text, and
// prints it as one JSON line in UTF-8: process id, window rectangle, region rectangles (window
// coordinates), the child controls (class, visibility, rectangle in window coordinates, text,
// PBM_GETPOS of the bar) and hit-test answers. Then it may close or drag it. Single-threaded.
//
//   uiprobe.exe [--exe NAME] [--status TEXT] [--timeout MS] [--hit X Y]... [--close]
//               [--drag DX DY] [--hold MS]
//
// --hit asks WM_NCHITTEST at window offset X, Y. --close posts WM_CLOSE and then prints
// whether the window is still up; --drag presses the mouse inside the window, moves it by
// DX, DY and releases it, then prints the new rectangle; --hold presses the mouse inside the
// window without moving it, reads the status text every 100 ms (null once the window is gone)
// and releases it after MS, then prints the texts read. Exit code 0 when found, 2 on time-out,
// 3 for a bad argument.
#include "tools/msgbox/Utf8Json.h"
#include "tools/msgbox/WindowInfo.h"

#include <windows.h>
#include <commctrl.h>

#include <cwchar>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Options {
    std::wstring exe;
    std::wstring status;
    DWORD timeoutMs = 20000;
    std::vector<POINT> hits;
    bool close = false;
    bool drag = false;
    int dx = 0;
    int dy = 0;
    DWORD holdMs = 0;
};

// Travels through EnumWindows as its LPARAM. found stays null until a window matches, which is how
// the polling loop tells a miss from a hit; options is borrowed from wmain.
struct Search {
    const Options* options;
    HWND found;
};

constexpr int kStatusId = 1001;

// Returning TRUE moves on to the next window and FALSE ends the enumeration, so the first match
// wins.
BOOL CALLBACK FindSplash(HWND window, LPARAM context)
{
    Search* search = reinterpret_cast<Search*>(context);
    if (!IsWindowVisible(window) || !IsSplashWindow(window)) {
        return TRUE;
    }
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    // An empty name accepts any program. The comparison ignores case, so "Game.exe" matches
    // "game.exe".
    if (!search->options->exe.empty() &&
        _wcsicmp(ExeOfProcess(processId).c_str(), search->options->exe.c_str()) != 0) {
        return TRUE;
    }
    // The wanted text may be any part of the status line: "load" is found in "Downloading". An
    // empty text skips the test.
    if (!search->options->status.empty() &&
        WindowText(GetDlgItem(window, kStatusId)).find(search->options->status) == std::wstring::npos) {
        return TRUE;
    }
    search->found = window;
    return FALSE;
}

std::string RectJson(const RECT& rect)
{
    return "[" + std::to_string(rect.left) + ", " + std::to_string(rect.top) + ", " + std::to_string(rect.right) +
           ", " + std::to_string(rect.bottom) + "]";
}

std::string RegionJson(HWND window)
{
    // GetWindowRgn copies into a region that must already exist, so an empty one is made first. It
    // belongs to this function and is deleted at the end.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    int kind = GetWindowRgn(window, region);
    std::string json = "null";
    // ERROR is the answer for a window without a region and leaves the JSON null. A region that is
    // present but empty gives an empty list.
    if (kind != ERROR) {
        // The first call asks for the size in bytes, the second fills a buffer of that size. The
        // rectangles follow the header in that buffer, nCount of them.
        DWORD size = GetRegionData(region, 0, nullptr);
        std::vector<char> data(size);
        RGNDATA* rects = reinterpret_cast<RGNDATA*>(data.data());
        if (size != 0 && GetRegionData(region, size, rects) == size) {
            const RECT* list = reinterpret_cast<const RECT*>(rects->Buffer);
            json = "[";
            for (DWORD i = 0; i < rects->rdh.nCount; ++i) {
                json += (i ? ", " : "") + RectJson(list[i]);
            }
            json += "]";
        }
    }
    DeleteObject(region);
    return json;
}

// Carries the state of one child enumeration. origin is the dialog's screen rectangle, and json
// grows by one object per direct child.
struct ChildList {
    HWND dialog;
    RECT origin;
    std::string json;
};

BOOL CALLBACK DescribeChild(HWND child, LPARAM context)
{
    ChildList* list = reinterpret_cast<ChildList*>(context);
    // EnumChildWindows also visits the children of children; those are passed over.
    if (GetParent(child) != list->dialog) {
        return TRUE;
    }
    RECT rect{};
    GetWindowRect(child, &rect);
    // Moves screen coordinates to window coordinates: with the dialog at 300, 200, a child at 320,
    // 260 is reported at 20, 60.
    OffsetRect(&rect, -list->origin.left, -list->origin.top);
    std::wstring kind = ClassOf(child);
    std::string item = "{\"id\": " + std::to_string(GetDlgCtrlID(child)) + ", \"class\": " + JsonString(kind) +
                       ", \"visible\": " + (IsWindowVisible(child) ? "true" : "false") +
                       ", \"rect\": " + RectJson(rect) + ", \"text\": " + JsonString(WindowText(child));
    // The position message is private to this control class, and another class could give the same
    // number a different meaning.
    if (_wcsicmp(kind.c_str(), L"msctls_progress32") == 0) {
        item += ", \"pos\": " + std::to_string(SendMessageW(child, PBM_GETPOS, 0, 0));
    }
    item += "}";
    list->json += (list->json.empty() ? "" : ", ") + item;
    return TRUE;
}

void Print(const std::string& line)
{
    // Writing bytes straight to the handle keeps the UTF-8 unchanged and the line end a single LF,
    // which text-mode output would turn into CR LF.
    std::string out = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
}

std::string Describe(HWND window, const Options& options)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    ChildList children{window, rect, std::string()};
    EnumChildWindows(window, DescribeChild, reinterpret_cast<LPARAM>(&children));
    std::string hits;
    for (const POINT& point : options.hits) {
        // The message expects screen coordinates, so the window's corner is added to the offset.
        // SendMessageW waits until the dialog's thread has answered.
        LRESULT code = SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(rect.left + point.x, rect.top + point.y));
        hits += (hits.empty() ? "[" : ", [") + std::to_string(point.x) + ", " + std::to_string(point.y) + ", " +
                std::to_string(code) + "]";
    }
    return "{\"pid\": " + std::to_string(processId) + ", \"rect\": " + RectJson(rect) +
           ", \"region\": " + RegionJson(window) + ", \"controls\": [" + children.json + "], \"hits\": [" + hits +
           "]}";
}

void MouseAt(int x, int y, DWORD flags)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    // Absolute mouse input spans the primary screen from 0 to 65535. On a screen 1920 pixels wide,
    // x = 1919 gives 65535 and x = 960 gives 32785.
    input.mi.dx = MulDiv(x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = MulDiv(y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
    SendInput(1, &input, sizeof(input));
    // Gives the target time to handle this event before the next one is sent.
    Sleep(50);
}

// Presses the left button on the picture, a third of the way down the window; the point pressed.
POINT Press(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    POINT point{(rect.left + rect.right) / 2, rect.top + (rect.bottom - rect.top) / 3};
    SetForegroundWindow(window);
    MouseAt(point.x, point.y, 0);
    MouseAt(point.x, point.y, MOUSEEVENTF_LEFTDOWN);
    return point;
}

void Drag(HWND window, int dx, int dy)
{
    POINT pressed = Press(window);
    int x = pressed.x;
    int y = pressed.y;
    const int steps = 10;
    for (int i = 1; i <= steps; ++i) {
        MouseAt(x + dx * i / steps, y + dy * i / steps, 0);
    }
    MouseAt(x + dx, y + dy, MOUSEEVENTF_LEFTUP);
    Sleep(300);
}

std::string Hold(HWND window, DWORD milliseconds)
{
    POINT pressed = Press(window);
    HWND status = GetDlgItem(window, kStatusId);
    std::string texts;
    const DWORD start = GetTickCount();
    do {
        Sleep(100);
        texts += (texts.empty() ? "" : ", ") + (IsWindow(status) ? JsonString(WindowText(status)) : std::string("null"));
    } while (GetTickCount() - start < milliseconds);
    MouseAt(pressed.x, pressed.y, MOUSEEVENTF_LEFTUP);
    return "{\"held\": [" + texts + "]}";
}

bool ParseOptions(int argc, wchar_t** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        std::wstring name = argv[i];
        bool hasOne = i + 1 < argc;
        bool hasTwo = i + 2 < argc;
        if (name == L"--exe" && hasOne) {
            options.exe = argv[++i];
        } else if (name == L"--status" && hasOne) {
            options.status = argv[++i];
        } else if (name == L"--timeout" && hasOne) {
            options.timeoutMs = wcstoul(argv[++i], nullptr, 10);
        } else if (name == L"--hit" && hasTwo) {
            POINT point{_wtoi(argv[i + 1]), _wtoi(argv[i + 2])};
            options.hits.push_back(point);
            i += 2;
        } else if (name == L"--drag" && hasTwo) {
            options.drag = true;
            options.dx = _wtoi(argv[i + 1]);
            options.dy = _wtoi(argv[i + 2]);
            i += 2;
        } else if (name == L"--hold" && hasOne) {
            options.holdMs = wcstoul(argv[++i], nullptr, 10);
        } else if (name == L"--close") {
            options.close = true;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        return 3;
    }
    const DWORD start = GetTickCount();
    Search search{&options, nullptr};
    for (;;) {
        EnumWindows(FindSplash, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr) {
            break;
        }
        if (GetTickCount() - start >= options.timeoutMs) {
            return 2;
        }
        Sleep(100);
    }
    HWND window = search.found;
    Print(Describe(window, options));
    if (options.drag) {
        Drag(window, options.dx, options.dy);
        RECT rect{};
        GetWindowRect(window, &rect);
        Print("{\"dragged\": " + RectJson(rect) + "}");
    }
    if (options.holdMs != 0) {
        Print(Hold(window, options.holdMs));
    }
    if (options.close) {
        PostMessageW(window, WM_CLOSE, 0, 0);
        Sleep(500);
        bool up = IsWindow(window) && IsWindowVisible(window);
        Print(std::string("{\"closed\": true, \"visible\": ") + (up ? "true" : "false") + "}");
    }
    return 0;
}
