// Test helper (console program): waits for the message boxes ("#32770" windows) of a program,
// prints each as one JSON line in UTF-8 (process id, caption, text, button texts) and presses
// the requested button on each. The launcher's splash dialog is no box. Single-threaded.
//
//   msgbox.exe [--exe NAME] [--match TEXT] [--min N] [--timeout MS] [--press ok|yes|no|none]
//
// Exit code 0 when at least N matching boxes were found, 2 on time-out (every box then seen is
// printed with "matched": false), 3 for a bad argument.
#include "tools/msgbox/Utf8Json.h"
#include "tools/msgbox/WindowInfo.h"

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

// Polls the desktop for visible dialog windows until enough of them fit the options, then prints
// those and posts the chosen button to each. In each round wmain has EnumWindows call
// CollectTopLevel, which fills a Box per dialog with the help of CollectChild, and then filters
// the boxes with Matches. The list is built anew each round, so the minimum must be met by boxes
// that are up at the same time. On time-out the boxes of the last round are printed as unmatched.
struct Options {
    std::wstring exe;
    std::wstring match;
    size_t minimum = 1;
    DWORD timeoutMs = 20000;
    int button = IDOK;
};

// What one scan saw of a dialog; the handle is kept so that the button press can be posted to it
// later.
struct Box {
    HWND window;
    DWORD processId;
    std::wstring caption;
    std::wstring text;
    std::vector<std::wstring> buttons;
};

BOOL CALLBACK CollectChild(HWND child, LPARAM context)
{
    Box* box = reinterpret_cast<Box*>(context);
    std::wstring kind = ClassOf(child);
    std::wstring text = WindowText(child);
    // A dialog can have several static controls, such as an icon beside the message, so the
    // longest text is taken as the message. On a tie the first one stays.
    if (_wcsicmp(kind.c_str(), L"Static") == 0 && text.size() > box->text.size()) {
        box->text = text;
    } else if (_wcsicmp(kind.c_str(), L"Button") == 0) {
        box->buttons.push_back(text);
    }
    return TRUE;
}

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM context)
{
    if (ClassOf(window) != L"#32770" || !IsWindowVisible(window) || IsSplashWindow(window)) {
        // TRUE means go on: returning FALSE for a window that is skipped would end the whole
        // enumeration.
        return TRUE;
    }
    Box box{window, 0, WindowText(window), std::wstring(), {}};
    GetWindowThreadProcessId(window, &box.processId);
    if (box.processId == GetCurrentProcessId()) {
        return TRUE;
    }
    EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&box));
    reinterpret_cast<std::vector<Box>*>(context)->push_back(box);
    return TRUE;
}

// An empty option filters nothing. The program name must be equal apart from case, while the match
// text is a case-sensitive part of the text or caption. If the process has gone, its name is empty
// and fails an --exe filter.
bool Matches(const Box& box, const Options& options)
{
    if (!options.exe.empty() && _wcsicmp(ExeOfProcess(box.processId).c_str(), options.exe.c_str()) != 0) {
        return false;
    }
    return options.match.empty() || box.text.find(options.match) != std::wstring::npos ||
           box.caption.find(options.match) != std::wstring::npos;
}

void PrintBox(const Box& box, bool matched)
{
    std::string line = "{\"pid\": " + std::to_string(box.processId) +
                       ", \"exe\": " + JsonString(ExeOfProcess(box.processId)) +
                       ", \"caption\": " + JsonString(box.caption) + ", \"text\": " + JsonString(box.text) +
                       ", \"buttons\": [";
    for (size_t i = 0; i < box.buttons.size(); ++i) {
        line += (i ? ", " : "") + JsonString(box.buttons[i]);
    }
    line += std::string("], \"matched\": ") + (matched ? "true" : "false") + "}\n";
    // Written as raw bytes in one call, so the UTF-8 text and the line feed pass without C runtime
    // translation.
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

bool ParseOptions(int argc, wchar_t** argv, Options& options)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        std::wstring name = argv[i];
        std::wstring value = argv[i + 1];
        if (name == L"--exe") {
            options.exe = value;
        } else if (name == L"--match") {
            options.match = value;
        } else if (name == L"--min") {
            options.minimum = wcstoul(value.c_str(), nullptr, 10);
        } else if (name == L"--timeout") {
            options.timeoutMs = wcstoul(value.c_str(), nullptr, 10);
        } else if (name == L"--press") {
            if (value == L"ok") {
                options.button = IDOK;
            } else if (value == L"yes") {
                options.button = IDYES;
            } else if (value == L"no") {
                options.button = IDNO;
            } else if (value == L"none") {
                // 0 stands for no press; wmain tests for it before posting.
                options.button = 0;
            } else {
                return false;
            }
        } else {
            return false;
        }
    }
    // argc counts the program name, so whole pairs leave it odd: two options give 5, while a name
    // without its value gives an even count and is refused.
    return argc % 2 == 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        return 3;
    }
    const DWORD start = GetTickCount();
    for (;;) {
        std::vector<Box> boxes;
        EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&boxes));
        std::vector<Box> matching;
        for (const Box& box : boxes) {
            if (Matches(box, options)) {
                matching.push_back(box);
            }
        }
        // Tested before the time-out, so a time-out of 0 still gets one scan. A minimum of 0 is
        // met in the first round, even with no box up.
        if (matching.size() >= options.minimum) {
            for (const Box& box : matching) {
                PrintBox(box, true);
                if (options.button != 0) {
                    // The message a dialog gets when its button is clicked, with the button's
                    // identifier in the low word. It is posted, not sent, so this program does not
                    // wait for the box to handle it, and exit code 0 does not say that the box has
                    // closed.
                    PostMessageW(box.window, WM_COMMAND, MAKEWPARAM(options.button, BN_CLICKED), 0);
                }
            }
            return 0;
        }
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        if (GetTickCount() - start >= options.timeoutMs) {
            for (const Box& box : boxes) {
                PrintBox(box, false);
            }
            return 2;
        }
        Sleep(100);
    }
}
