// Test program for the UI thread with a recording stand-in library or the real one: opens the
// launcher's log in its own folder, loads the translations compiled into it, binds the given
// library, starts the real UI thread, posts lines, fires the stand-in's callbacks and stops the
// thread, and prints what happened as JSON lines. Where the UI thread ends the process, it ends this one.
//
//   launcher_ui_driver.exe <library path> [options]
//     --lines FILE       post each line of FILE (UTF-8 bytes as they are) after "Initialised"
//     --posters N COUNT  N threads post COUNT lines "P<thread> <number>" each, at once
//     --drip COUNT MS    post COUNT lines "tick <number>", one every MS milliseconds
//     --request TEXT     after the lines, a request to the stand-in (repeatable)
//     --language N       the translation table's language
//     --acquisition N    the client environment's acquisition class
//     --wait-shutdown    after the requests, wait for "Shutdown" from the UI thread
// Prints {"initialised": ...}, {"postMs": ...} after posters, {"joined": ..., "stopMs": ...} and
// {"events": [...]}. Exit code
// 0 after a stop, 3 for bad use.
#include "bootstrap/Bootstrapper.h"
#include "bootstrap/CancelCheck.h"
#include "bootstrap/TranslationResource.h"
#include "bootstrap/UiLibrary.h"
#include "bootstrap/UiThread.h"
#include "framework/core/ClientEnvironment.h"
#include "framework/core/TranslationTable.h"
#include "tests/launcher/DriverStart.h"
#include "tests/support/WholeFile.h"
#include "tools/msgbox/Utf8Json.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

namespace {

std::wstring g_libraryPath;

HMODULE WINAPI LoadGivenLibrary(LPCWSTR)
{
    return LoadLibraryW(g_libraryPath.c_str());
}

void Print(const std::string& line)
{
    std::string out = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
}

std::string Narrow(const wchar_t* text)
{
    return ToUtf8(text);
}

struct Options {
    std::wstring lines;
    int posters = 0;
    int count = 0;
    int drips = 0;
    DWORD dripMs = 0;
    std::vector<std::string> requests;
    bool waitShutdown = false;
};

// Appends the requests to the stand-in's request file and waits until it has answered each.
void SendRequests(const std::vector<std::string>& requests)
{
    std::wstring stem = g_libraryPath.substr(0, g_libraryPath.rfind(L'.'));
    std::string text;
    for (const std::string& request : requests) {
        text += request + "\n";
    }
    HANDLE file = CreateFileW((stem + L"_requests.txt").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    for (int i = 0; i < 100; ++i) {
        std::string calls;
        ReadWholeFile(stem + L"_calls.jsonl", calls);
        size_t answered = 0;
        for (size_t at = calls.find("\"call\": \"request "); at != std::string::npos;
             at = calls.find("\"call\": \"request ", at + 1)) {
            ++answered;
        }
        if (answered >= requests.size()) {
            return;
        }
        Sleep(100);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        return 3;
    }
    g_libraryPath = argv[1];
    Options options;
    for (int i = 2; i < argc; ++i) {
        std::wstring name = argv[i];
        if (name == L"--lines" && i + 1 < argc) {
            options.lines = argv[++i];
        } else if (name == L"--posters" && i + 2 < argc) {
            options.posters = _wtoi(argv[i + 1]);
            options.count = _wtoi(argv[i + 2]);
            i += 2;
        } else if (name == L"--drip" && i + 2 < argc) {
            options.drips = _wtoi(argv[i + 1]);
            options.dripMs = wcstoul(argv[i + 2], nullptr, 10);
            i += 2;
        } else if (name == L"--request" && i + 1 < argc) {
            options.requests.push_back(Narrow(argv[++i]));
        } else if (name == L"--language" && i + 1 < argc) {
            GetTranslationTable()->SetLanguage(_wtoi(argv[++i]));
        } else if (name == L"--acquisition" && i + 1 < argc) {
            GetClientEnvironment().acquisitionClass = _wtoi(argv[++i]);
        } else if (name == L"--wait-shutdown") {
            options.waitShutdown = true;
        } else {
            return 3;
        }
    }

    DriverStart driver;
    int language = GetTranslationTable()->GetLanguage();
    LoadTranslationResource();
    GetTranslationTable()->SetLanguage(language);

    SetUiLibraryLoader(LoadGivenLibrary);
    LoadUiLibrary(false);
    g_uiThread = new CKest::UIThread(&driver.Log(), g_instanceHandle);
    bool initialised = g_uiThread->AwaitFirstEvent();
    Print(std::string("{\"initialised\": ") + (initialised ? "true" : "false") + "}");

    std::string lines;
    if (!options.lines.empty() && ReadWholeFile(options.lines, lines)) {
        size_t start = 0;
        for (size_t end = lines.find('\n'); end != std::string::npos; end = lines.find('\n', start)) {
            g_uiThread->Post(lines.substr(start, end - start));
            start = end + 1;
        }
    }
    if (options.posters > 0) {
        DWORD postStart = GetTickCount();
        std::vector<std::thread> posters;
        for (int t = 0; t < options.posters; ++t) {
            posters.emplace_back([t, &options] {
                for (int n = 0; n < options.count; ++n) {
                    g_uiThread->Post("P" + std::to_string(t) + " " + std::to_string(n));
                }
            });
        }
        for (std::thread& poster : posters) {
            poster.join();
        }
        Print("{\"postMs\": " + std::to_string(GetTickCount() - postStart) + "}");
    }
    for (int n = 0; n < options.drips; ++n) {
        g_uiThread->Post("tick " + std::to_string(n));
        Sleep(options.dripMs);
    }
    if (!options.requests.empty()) {
        SendRequests(options.requests);
    }
    std::vector<std::string> events;
    if (options.waitShutdown) {
        std::string event;
        while (UiEventQueue.Pop(20000, event) == kQueueItem) {
            events.push_back(event);
            if (event == "Shutdown") {
                break;
            }
        }
    }
    DWORD start = GetTickCount();
    bool joined = StopUiThread();
    DWORD stopMs = GetTickCount() - start;
    Print(std::string("{\"joined\": ") + (joined ? "true" : "false") + ", \"stopMs\": " + std::to_string(stopMs) + "}");
    std::string event;
    while (UiEventQueue.Pop(0, event) == kQueueItem) {
        events.push_back(event);
    }
    std::string list;
    for (const std::string& item : events) {
        list += (list.empty() ? "" : ", ") + JsonString(std::wstring(item.begin(), item.end()));
    }
    Print("{\"events\": [" + list + "]}");
    if (!joined) {
        // The thread outlived its join and still uses its object and queue: let it finish.
        Sleep(3000);
    }
    return 0;
}
