// The crash report: "ERRORLOG.TXT", "CRASH.DMP" and the start of "ZorFault.exe", all in the
// launcher's folder, joined with a backslash.
#include "bootstrap/CrashReporter.h"

#include "bootstrap/CrashDumps.h"
#include "bootstrap/CrashReportBuffer.h"
#include "framework/core/ScopedHandle.h"

#include <dbghelp.h>

#include <cstdlib>
#include <cwchar>

namespace {

// The thread whose crash is reported, set by the first report; 0 before (no thread has that
// identifier).
LONG g_reportedThread = 0;

// The report's texts, kept off the stack: a report may be written on a thread whose stack is
// nearly used up, and a process makes one report at most.
struct CrashTexts {
    // One character more than the 518 asked for. The folder and the stem are cut from this text,
    // so the same size holds either.
    wchar_t executable[519];
    wchar_t folder[519];
    wchar_t stem[519];
    // Room for a folder of up to 518 characters, the backslash and a file name such as
    // "ERRORLOG.TXT" with its terminator; the dump and program paths are built the same way.
    wchar_t reportPath[540];
    wchar_t faultModule[1040];
    wchar_t dumpPath[540];
    wchar_t program[540];
    // Holds the program path and the executable's name, both quoted, with a space between: at most
    // 539 + 518 + 5 characters and the terminator.
    wchar_t commandLine[1100];
    wchar_t systemFolder[MAX_PATH];
    wchar_t helpLibrary[MAX_PATH + 16];
} g_texts;

// A report to write, on the crashing thread or on one of its own, and the answer.
struct ReportRequest {
    EXCEPTION_POINTERS* exception;
    const char* location;
    // Taken on the crashing thread, since the thread that writes the report may be another one.
    DWORD threadId;
    // The answer: true once the crash report program has been started.
    bool started;
    wchar_t wideLocation[64];
};

// Reserved stack of the thread that reports a stack overflow.
constexpr SIZE_T kReportThreadStack = 1024 * 1024;
// How long the overflowed thread waits for that thread's report.
constexpr DWORD kReportWaitMs = 60000;

// The text carries its own article because it is printed right after "caused".
struct ExceptionText {
    uint32_t code;
    const wchar_t* text;
};

constexpr ExceptionText kExceptionTexts[] = {
    {0x40010005, L"a Control-C"},
    {0x40010008, L"a Control-Break"},
    {0x80000002, L"a Datatype Misalignment"},
    {0x80000003, L"a Breakpoint"},
    {0xC0000005, L"an Access Violation"},
    {0xC0000006, L"an In Page Error"},
    {0xC0000017, L"a No Memory"},
    {0xC000001D, L"an Illegal Instruction"},
    {0xC0000025, L"a Noncontinuable Exception"},
    {0xC0000026, L"an Invalid Disposition"},
    {0xC000008C, L"a Array Bounds Exceeded"},
    {0xC000008D, L"a Float Denormal Operand"},
    {0xC000008E, L"a Float Divide by Zero"},
    {0xC000008F, L"a Float Inexact Result"},
    {0xC0000090, L"a Float Invalid Operation"},
    {0xC0000091, L"a Float Overflow"},
    {0xC0000092, L"a Float Stack Check"},
    {0xC0000093, L"a Float Underflow"},
    {0xC0000094, L"an Integer Divide by Zero"},
    {0xC0000095, L"an Integer Overflow"},
    {0xC0000096, L"a Privileged Instruction"},
    {0xC00000FD, L"a Stack Overflow"},
    {0xC0000142, L"a DLL Initialization Failed"},
    {0xE06D7363, L"a Microsoft C++ Exception"},
};

using MiniDumpWriteDumpFunction = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                                PMINIDUMP_EXCEPTION_INFORMATION,
                                                PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);

// Unloads the library on every way out of WriteMiniDump after the load, also the early returns.
struct LibraryHandle {
    HMODULE module;
    ~LibraryHandle()
    {
        if (module != nullptr) {
            FreeLibrary(module);
        }
    }
};

HANDLE CreateReportFile(const wchar_t* path)
{
    // An older report is replaced. Nothing else can open the file while this handle is open, and
    // write-through sends the data towards the disk without waiting in the cache, as the process
    // is about to end.
    return CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_WRITE_THROUGH, nullptr);
}

// "<folder>\<name>", or the name alone when the folder is empty.
void JoinPath(wchar_t* out, size_t capacity, const wchar_t* folder, const wchar_t* name)
{
    // A leading backslash would point at the root of the drive, so an empty folder gives the bare
    // name, relative to the current directory.
    if (folder[0] == L'\0') {
        swprintf(out, capacity, L"%ls", name);
    } else {
        swprintf(out, capacity, L"%ls\\%ls", folder, name);
    }
}

uintptr_t InstructionPointer(const CONTEXT& context)
{
#ifdef _WIN64
    return context.Rip;
#else
    return context.Eip;
#endif
}

uintptr_t StackPointer(const CONTEXT& context)
{
#ifdef _WIN64
    return context.Rsp;
#else
    return context.Esp;
#endif
}

// Has the form of a thread procedure so that ReportCrash can either call it directly or start a
// thread on it. The result goes back through the request, not the return value.
DWORD WINAPI WriteRequestedReport(void* argument)
{
    ReportRequest* request = static_cast<ReportRequest*>(argument);
    // The current-locale conversion into a fixed buffer: the reporter allocates nothing that
    // could throw, since it may report a failed allocation.
    const size_t capacity = sizeof(request->wideLocation) / sizeof(wchar_t);
    // Converts at most 63 characters. Text that is invalid in the current locale leaves an empty
    // location, and the report is still written.
    if (mbstowcs(request->wideLocation, request->location, capacity - 1) == static_cast<size_t>(-1)) {
        request->wideLocation[0] = L'\0';
    }
    // The conversion writes no terminator when the text fills its limit, so the last element is
    // set here.
    request->wideLocation[capacity - 1] = L'\0';
    request->started = WriteCrashFiles(request->exception, request->wideLocation, request->threadId);
    return 0;
}

}  // namespace

const wchar_t* DescribeException(uint32_t code)
{
    for (const ExceptionText& entry : kExceptionTexts) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    // The numeric code is printed beside the text, so an unlisted exception can still be
    // identified in the report.
    return L"an Unknown exception type";
}

// Versions outside the tests, such as NT 6 and later, end at the unknown text; the system block
// prints the version number next to the name.
const wchar_t* WindowsVersionName(uint32_t platform, uint32_t major, uint32_t minor, uint32_t build)
{
    if (platform == VER_PLATFORM_WIN32_WINDOWS && major == 4) {
        if (minor < 10) {
            if (build == 950) {
                return L"Windows 95";
            }
            // Below 950 is unknown, 951 to 1080 is SP1 and anything higher is OSR2: build 1000
            // gives "Windows 95 SP1", build 1111 "Windows 95 OSR2".
            return build > 950 && build <= 1080 ? L"Windows 95 SP1" : build > 1080 ? L"Windows 95 OSR2" : L"unknown Windows version";
        }
        if (minor == 10) {
            if (build == 1998) {
                return L"Windows 98";
            }
            // The same scheme around 1998 and 2182: build 2000 gives "Windows 98 SP1", build 2222
            // "Windows 98 SE".
            return build > 1998 && build <= 2182 ? L"Windows 98 SP1" : build > 2182 ? L"Windows 98 SE" : L"unknown Windows version";
        }
        if (minor == 90) {
            return L"Windows ME";
        }
    }
    if (platform == VER_PLATFORM_WIN32_NT) {
        if (major == 3 && minor == 51) {
            return L"Windows NT 3.51";
        }
        if (major == 4 && minor == 0) {
            return L"Windows NT 4";
        }
        if (major == 5 && minor == 0) {
            return L"Windows 2000";
        }
        if (major == 5 && minor == 1) {
            return L"Windows XP";
        }
        if (major == 5 && minor == 2) {
            return L"Windows 2003 Server";
        }
    }
    if (platform == 3) {
        return L"Windows CE";
    }
    return L"unknown Windows version";
}

void GetWindowsVersionName(wchar_t* name, size_t nameCapacity, wchar_t* version, size_t versionCapacity)
{
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    if (!GetVersionExW(&info)) {
        // Both outputs are filled on failure too, as the caller prints them without asking whether
        // the query worked.
        swprintf(name, nameCapacity, L"%ls", L"unknown Windows version");
        swprintf(version, versionCapacity, L"0.0.0");
        return;
    }
    // Windows 9x keeps the major and minor version in the upper half of this field. There
    // 0x040A07CE stands for 4.10 and build 0x07CE, or 1998, which the name lookup can compare.
    DWORD build = info.dwBuildNumber & 0xFFFF;
    swprintf(name, nameCapacity, L"%ls",
             WindowsVersionName(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion, build));
    swprintf(version, versionCapacity, L"%u.%u.%u", static_cast<unsigned>(info.dwMajorVersion),
             static_cast<unsigned>(info.dwMinorVersion), static_cast<unsigned>(build));
}

void FormatFileTime(const FILETIME& time, wchar_t* text, size_t capacity)
{
    if (capacity == 0) {
        return;
    }
    // Emptied first, so a time that cannot be converted, for instance one before 1980, leaves an
    // empty text instead of an old one.
    text[0] = L'\0';
    FILETIME local;
    WORD date = 0;
    WORD clock = 0;
    if (!FileTimeToLocalFileTime(&time, &local) || !FileTimeToDosDateTime(&local, &date, &clock)) {
        return;
    }
    // The date packs the day in 5 bits, the month in 4 and the years since 1980 in 7; the clock
    // packs hours, minutes and two-second steps. A clock of 0x6C4B is 13, 34 and 11, printed as
    // 13:34:22, so seconds are always even.
    swprintf(text, capacity, L"%d/%d/%d %02d:%02d:%02d", (date >> 5) & 0x0F, date & 0x1F, (date >> 9) + 1980,
             clock >> 11, (clock >> 5) & 0x3F, (clock & 0x1F) * 2);
}

// Returns a pointer into the given text, not a copy. WriteCrashFiles relies on this when it takes
// the folder's length from the distance between the two pointers.
const wchar_t* FileNamePart(const wchar_t* path)
{
    const wchar_t* slash = wcsrchr(path, L'\\');
    return slash != nullptr ? slash + 1 : path;
}

void WriteMiniDump(HANDLE file, EXCEPTION_POINTERS* exception, DWORD threadId)
{
    OutputDebugStringW(L"writing minidump\r\n");
    UINT length = GetSystemDirectoryW(g_texts.systemFolder, MAX_PATH);
    // A length at or above the capacity means that the buffer was too small and does not hold the
    // path.
    if (length == 0 || length >= MAX_PATH) {
        return;
    }
    // The full path makes the loader take the system's copy, whatever lies in the launcher's
    // folder, which is the current directory by now.
    JoinPath(g_texts.helpLibrary, MAX_PATH + 16, g_texts.systemFolder, L"dbghelp.dll");
    LibraryHandle library{LoadLibraryW(g_texts.helpLibrary)};
    if (library.module == nullptr) {
        return;
    }
    auto writeDump = reinterpret_cast<MiniDumpWriteDumpFunction>(
        reinterpret_cast<void*>(GetProcAddress(library.module, "MiniDumpWriteDump")));
    if (writeDump == nullptr) {
        return;
    }
    MINIDUMP_EXCEPTION_INFORMATION information;
    // The crashed thread, which after a stack overflow is not the one running this code; the dump
    // ties the exception to it.
    information.ThreadId = threadId;
    information.ExceptionPointers = exception;
    // The exception pointers are addresses in this very process, not in another one that would
    // have to be read.
    information.ClientPointers = FALSE;
    writeDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal, &information, nullptr, nullptr);
}

bool WriteCrashFiles(EXCEPTION_POINTERS* exception, const wchar_t* location, DWORD threadId)
{
    // The first caller claims the process's only report and the claim is never given back. A
    // second crash, also one of the same thread while it reports, gets false here and leaves the
    // shared texts alone.
    if (InterlockedCompareExchange(&g_reportedThread, static_cast<LONG>(threadId), 0) != 0) {
        return false;
    }
    CrashTexts& texts = g_texts;

    if (GetModuleFileNameW(nullptr, texts.executable, 518) == 0) {
        wcscpy(texts.executable, L"Unknown");
    }
    texts.folder[0] = L'\0';
    const wchar_t* name = FileNamePart(texts.executable);
    if (name != texts.executable) {
        // For "C:\Zor\Launcher.exe" the name starts at index 7, so six characters, "C:\Zor", are
        // copied. The copy adds no terminator when cut by its count, hence the next line.
        wcsncpy(texts.folder, texts.executable, static_cast<size_t>(name - texts.executable - 1));
        texts.folder[name - texts.executable - 1] = L'\0';
        SetCurrentDirectoryW(texts.folder);
    }
    wcscpy(texts.stem, name);
    // Only the copy is cut, at its last dot: "Launcher.exe" becomes "Launcher" for the headline,
    // while name keeps the extension for the command line below.
    wchar_t* dot = wcsrchr(texts.stem, L'.');
    if (dot != nullptr) {
        *dot = L'\0';
    }

    JoinPath(texts.reportPath, 540, texts.folder, L"ERRORLOG.TXT");
    ScopedHandle report(CreateReportFile(texts.reportPath));
    // Without the text report nothing else is attempted, neither the dump nor the crash report
    // program.
    if (!report.IsValid()) {
        OutputDebugStringW(L"Error creating exception report\r\n");
        return false;
    }

    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    const CONTEXT& context = *exception->ContextRecord;
    const uint32_t code = record.ExceptionCode;
    const uintptr_t instruction = InstructionPointer(context);
    HMODULE module = ModuleOfAddress(instruction);
    if (module == nullptr || GetModuleFileNameW(module, texts.faultModule, 1039) == 0) {
        wcscpy(texts.faultModule, L"Unknown");
    }
    HANDLE file = report.Get();
    PrintReport(file, L"%ls caused %ls (0x%08x) \r\nin module %ls at %04x:%08llx.\r\n\r\n", texts.stem,
                DescribeException(code), static_cast<unsigned>(code), FileNamePart(texts.faultModule),
                SegmentSelector(context.SegCs), static_cast<unsigned long long>(instruction));
    PrintReport(file, L"Exception handler called in %ls.\r\n", location);
    DumpSystemInfo(file);
    // The parameter count is tested before the two values are used, since a record raised by
    // software can carry this code without them.
    if (code == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2) {
        PrintReport(file, L"%ls location %08llx caused an access violation.\r\n",
                    record.ExceptionInformation[0] != 0 ? L"Write to" : L"Read from",
                    static_cast<unsigned long long>(record.ExceptionInformation[1]));
    }
    DumpRegisters(file, context);
    DumpInstructionBytes(file, instruction);
    DumpStack(file, StackPointer(context));
    DumpModuleList(file);
    PrintReport(file, L"\r\n===== [end of %ls] =====\r\n", L"ERRORLOG.TXT");
    // The end of the report is still in the buffer, and closing the file would not write it.
    // Finishing the report before the dump also keeps it whole if writing the dump goes wrong.
    FlushReport(file);
    report.Reset();

    JoinPath(texts.dumpPath, 540, texts.folder, L"CRASH.DMP");
    ScopedHandle dump(CreateReportFile(texts.dumpPath));
    // The dump is optional: without it the report program is still started.
    if (dump.IsValid()) {
        WriteMiniDump(dump.Get(), exception, threadId);
    }
    // Closed before the program starts, because the file was opened without sharing and could not
    // be read by another process until then.
    dump.Reset();

    // With a debugger attached both files exist, but the answer is false, so the guard's filter
    // passes the exception on instead of ending the process.
    if (IsDebuggerPresent()) {
        return false;
    }
    JoinPath(texts.program, 540, texts.folder, L"ZorFault.exe");
    // Built in a writable buffer, which CreateProcessW requires for its command line. Quotes keep
    // a path with spaces in one piece, as in "C:\Zor\ZorFault.exe" "Launcher.exe".
    swprintf(texts.commandLine, 1100, L"\"%ls\" \"%ls\"", texts.program, name);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(texts.program, texts.commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return false;
    }
    // The handles are owned only to be released; the started program runs on without them.
    ScopedHandle thread(process.hThread);
    ScopedHandle started(process.hProcess);
    return true;
}

bool CrashReportOfAnotherThread()
{
    // Exchanging 0 for 0 changes nothing and serves as an atomic read.
    LONG reported = InterlockedCompareExchange(&g_reportedThread, 0, 0);
    // The reporting thread itself gets false: if it crashes again during its report, the filter
    // must not put it to sleep waiting for itself.
    return reported != 0 && static_cast<DWORD>(reported) != GetCurrentThreadId();
}

bool ReportCrash(EXCEPTION_POINTERS* exception, const char* location)
{
    ReportRequest request = {exception, location, GetCurrentThreadId(), false, {}};
    if (exception->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW) {
        WriteRequestedReport(&request);
        return request.started;
    }
    // The crashing thread has hardly any stack left: the report is written on a thread of its
    // own while this one waits. A lock the overflow left held (the loader's, the heap's) can
    // stop that thread, so the wait is bounded and the request outlives a wait that gave up.
    static ReportRequest overflowRequest;
    // The copy is static because the new thread may still use it after this function has returned
    // on a timeout.
    overflowRequest = request;
    // The flag makes the size a reservation of address space; otherwise it would be the amount
    // committed at the start.
    ScopedHandle reporter(CreateThread(nullptr, kReportThreadStack, WriteRequestedReport, &overflowRequest,
                                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    if (!reporter.IsValid() || WaitForSingleObject(reporter.Get(), kReportWaitMs) != WAIT_OBJECT_0) {
        return false;
    }
    // Read only after the thread has ended, so its answer is final.
    return overflowRequest.started;
}
