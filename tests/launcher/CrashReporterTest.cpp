// The crash report's pieces: exception and version tables, file names, the buffer written in
// pieces without a lost, doubled or negatively counted character, the stack block's layout, its
// stop at unreadable memory and at the base of the dumped thread's own stack, and version
// resources of a system library.
#include "bootstrap/CrashDumps.h"
#include "bootstrap/CrashReportBuffer.h"
#include "bootstrap/CrashReporter.h"
#include "bootstrap/ModuleVersionInfo.h"
#include "framework/core/ScopedHandle.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WholeFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// What the calls printed, read back from a report file as UTF-16.
template <typename Print>
std::wstring Printed(Print print)
{
    ScratchFolder folder("zor-crash");
    std::wstring path = folder.WideFile(L"report.txt");
    {
        // The file is opened without sharing, so this scope has to close the handle before the
        // report can be opened again for reading. FlushReport comes first because text may still
        // be waiting in the report buffer, and the next call of Printed would write to another
        // file.
        ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        EXPECT_TRUE(file.IsValid());
        print(file.Get());
        FlushReport(file.Get());
    }
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes.size() % 2, 0u);
    // wchar_t is two bytes on Windows, so the byte count is halved; the check above catches a
    // report that ends in the middle of a character.
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
}

TEST(CrashReporter, ExceptionDescriptions)
{
    // The article belongs to the returned text. The last two rows, 0xC0000004 and 0, pin the
    // answer for codes outside the table.
    const std::pair<uint32_t, const wchar_t*> rows[] = {
        {0xC0000005, L"an Access Violation"},      {0x80000003, L"a Breakpoint"},
        {0xC000008C, L"a Array Bounds Exceeded"},  {0xC0000094, L"an Integer Divide by Zero"},
        {0xC00000FD, L"a Stack Overflow"},         {0xE06D7363, L"a Microsoft C++ Exception"},
        {0x40010005, L"a Control-C"},              {0xC0000142, L"a DLL Initialization Failed"},
        {0xC0000004, L"an Unknown exception type"}, {0, L"an Unknown exception type"},
    };
    for (const auto& row : rows) {
        EXPECT_STREQ(DescribeException(row.first), row.second) << std::hex << row.first;
    }
}

TEST(CrashReporter, WindowsVersionNames)
{
    struct Row {
        uint32_t platform, major, minor, build;
        const wchar_t* name;
    };
    // The Windows 95 rows sit on both sides of each limit: build 950 is the plain release, 951 to
    // 1080 are SP1, and 1081 starts OSR2. Versions 6.1 and 10.0 expect the unknown name.
    const Row rows[] = {
        {1, 4, 0, 950, L"Windows 95"},         {1, 4, 0, 951, L"Windows 95 SP1"},
        {1, 4, 0, 1080, L"Windows 95 SP1"},    {1, 4, 0, 1081, L"Windows 95 OSR2"},
        {1, 4, 10, 1998, L"Windows 98"},       {1, 4, 10, 2182, L"Windows 98 SP1"},
        {1, 4, 10, 2222, L"Windows 98 SE"},    {1, 4, 90, 3000, L"Windows ME"},
        {2, 3, 51, 1057, L"Windows NT 3.51"},  {2, 4, 0, 1381, L"Windows NT 4"},
        {2, 5, 0, 2195, L"Windows 2000"},      {2, 5, 1, 2600, L"Windows XP"},
        {2, 5, 2, 3790, L"Windows 2003 Server"}, {3, 5, 0, 1, L"Windows CE"},
        {2, 6, 1, 7601, L"unknown Windows version"}, {2, 10, 0, 19045, L"unknown Windows version"},
    };
    for (const Row& row : rows) {
        EXPECT_STREQ(WindowsVersionName(row.platform, row.major, row.minor, row.build), row.name)
            << row.platform << " " << row.major << "." << row.minor << "." << row.build;
    }
}

TEST(CrashReporter, FileNamePart)
{
    EXPECT_STREQ(FileNamePart(L"C:\\games\\zor\\zor.exe"), L"zor.exe");
    EXPECT_STREQ(FileNamePart(L"zor.exe"), L"zor.exe");
    // A path that ends in a backslash has an empty file part, not the folder's name.
    EXPECT_STREQ(FileNamePart(L"C:\\games\\"), L"");
}

TEST(CrashReporter, ReportInPiecesKeepsEveryCharacter)
{
    std::wstring expected;
    std::wstring printed = Printed([&expected](HANDLE file) {
        for (int i = 0; i < 900; ++i) {
            PrintReport(file, L"line %04d of the report\r\n", i);
            wchar_t line[64];
            swprintf(line, 64, L"line %04d of the report\r\n", i);
            expected += line;
        }
    });
    // Each line has 25 characters, so 900 lines make 22500, more than 3 * 7168 = 21504. This keeps
    // the text long enough to be written in several pieces.
    EXPECT_GT(expected.size(), 3 * 7168u);
    EXPECT_EQ(printed, expected);
}

TEST(CrashReporter, CutPieceCountsWhatWasWritten)
{
    // Module paths reach 1038 characters: the formatter cuts the piece at 1023.
    std::wstring longPath(1038, L'p');
    std::wstring printed = Printed([&longPath](HANDLE file) {
        PrintReport(file, L"%ls\r\n", longPath.c_str());
        PrintReport(file, L"after");
    });
    // The path and its line end make 1040 characters, of which 1023 are kept. The line end is lost
    // with the rest, so "after" follows the last p directly; a count taken from the full length
    // would leave a gap or stray characters between them.
    EXPECT_EQ(printed, std::wstring(1023, L'p') + L"after");
}

TEST(CrashReporter, StackLinesWithShortLastLine)
{
    // The words are little-endian: 0x64636261 lies in memory as 61 62 63 64 and shows as "abcd".
    // In the text column 0x20 stays a space, while 0x7F and the control bytes become dots. Six
    // words fill one line of four and leave two, so the second line pads the two absent words to
    // keep its text column aligned.
    const uint32_t words[6] = {0x64636261, 0x00000041, 0x7E7F2020, 0x01020304, 0x5A5A5A5A, 0x0000007A};
    uintptr_t start = reinterpret_cast<uintptr_t>(words);
    std::wstring printed = Printed([start](HANDLE file) { DumpStackRange(file, start, start + sizeof(words)); });
    wchar_t first[32];
    wchar_t second[32];
    swprintf(first, 32, L"0x%08llx: ", static_cast<unsigned long long>(start));
    swprintf(second, 32, L"0x%08llx: ", static_cast<unsigned long long>(start + 16));
    std::wstring expected = std::wstring(L"\r\n\r\nStack:\r\n") + first +
                            L"64636261 00000041 7e7f2020 01020304 abcdA...  .~....\r\n" + second +
                            L"5a5a5a5a 0000007a                   ZZZZz...\r\n\r\n";
    EXPECT_EQ(printed, expected);
}

TEST(CrashReporter, UnreadableStackEndsTheBlock)
{
    // The page is reserved but not committed, so the first read faults. The heading is already
    // printed by then, and the block ends with the message instead of an address line.
    void* page = VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(page, nullptr);
    uintptr_t start = reinterpret_cast<uintptr_t>(page);
    std::wstring printed = Printed([start](HANDLE file) { DumpStackRange(file, start, start + 64); });
    VirtualFree(page, 0, MEM_RELEASE);
    EXPECT_EQ(printed, L"\r\n\r\nStack:\r\nException encountered during stack dump.\r\n");
}

// A thread parked with its stack pointer and its stack's base known, while another thread dumps
// its stack (as the report of a stack overflow does).
using StackLimitsFunction = void(WINAPI*)(PULONG_PTR, PULONG_PTR);

// Shared between the test and Park. The test fills in stackLimits before the thread starts; Park
// writes the two addresses before it signals parked, and the test reads them only after that
// signal.
struct ParkedThread {
    StackLimitsFunction stackLimits = nullptr;
    uintptr_t stackPointer = 0;
    uintptr_t stackBase = 0;
    ScopedHandle parked{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    ScopedHandle release{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

DWORD WINAPI Park(void* argument)
{
    ParkedThread* parked = static_cast<ParkedThread*>(argument);
    // The marker is a recognisable word at the address where the dump starts; volatile keeps it in
    // memory. It stays valid only while Park waits, since its frame is gone once the function
    // returns.
    volatile uint32_t marker = 0x5A5A5A5A;
    parked->stackPointer = reinterpret_cast<uintptr_t>(&marker);
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    parked->stackLimits(&low, &high);
    parked->stackBase = high;
    SetEvent(parked->parked.Get());
    WaitForSingleObject(parked->release.Get(), INFINITE);
    return marker;
}

TEST(CrashReporter, StackOfAnotherThreadEndsAtItsOwnBase)
{
    ParkedThread parked;
    parked.stackLimits = reinterpret_cast<StackLimitsFunction>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetCurrentThreadStackLimits")));
    if (parked.stackLimits == nullptr) {
        GTEST_SKIP() << "GetCurrentThreadStackLimits is not available";
    }
    ScopedHandle thread(CreateThread(nullptr, 0, Park, &parked, 0, nullptr));
    ASSERT_TRUE(thread.IsValid());
    ASSERT_EQ(WaitForSingleObject(parked.parked.Get(), 5000), WAIT_OBJECT_0);
    std::wstring printed = Printed([&parked](HANDLE file) { DumpStack(file, parked.stackPointer); });
    // The release must come after the dump, which reads the live stack of the waiting thread. Park
    // holds a plain pointer to parked, so the test then gives the thread up to 5 s to end before
    // the struct goes away.
    SetEvent(parked.release.Get());
    WaitForSingleObject(thread.Get(), 5000);

    size_t words = (parked.stackBase - parked.stackPointer) / sizeof(uint32_t);
    // The line count below expects the dump to reach the stack's base, so the part in use must
    // stay under 3072 words, or 12288 bytes.
    ASSERT_LT(words, 3072u);
    size_t lines = 0;
    for (size_t at = printed.find(L"\r\n0x"); at != std::wstring::npos; at = printed.find(L"\r\n0x", at + 1)) {
        ++lines;
    }
    // Four words go on a line and a partial line counts as one: 9 words give (9 + 3) / 4 = 3
    // lines.
    EXPECT_EQ(lines, (words + 3) / 4) << std::wstring(printed, 0, 200);
    EXPECT_EQ(printed.find(L"Exception encountered"), std::wstring::npos);
    wchar_t first[40];
    swprintf(first, 40, L"0x%08llx: 5a5a5a5a ", static_cast<unsigned long long>(parked.stackPointer));
    EXPECT_NE(printed.find(first), std::wstring::npos);
}

TEST(CrashReporter, UnreadableInstructionBytes)
{
    // Address 0 cannot be read, so each of the 16 bytes is printed as a placeholder, including the
    // space after the last one.
    std::wstring printed = Printed([](HANDLE file) { DumpInstructionBytes(file, 0); });
    std::wstring expected = L"\r\nBytes at CS:EIP:\r\n";
    for (int i = 0; i < 16; ++i) {
        expected += L"?? ";
    }
    EXPECT_EQ(printed, expected);
}

TEST(CrashReporter, ModuleOfOwnCodeAndItsBlock)
{
    HMODULE self = GetModuleHandleW(nullptr);
    EXPECT_EQ(ModuleOfAddress(reinterpret_cast<uintptr_t>(&DescribeException)), self);
    std::wstring printed = Printed([self](HANDLE file) {
        // A module handle is the address where its image starts, which DumpModule accepts. An
        // address inside the image, such as that of a function, is refused and prints nothing,
        // hence no "Module 8".
        EXPECT_TRUE(DumpModule(file, reinterpret_cast<uintptr_t>(self), 7));
        EXPECT_FALSE(DumpModule(file, reinterpret_cast<uintptr_t>(&DescribeException), 8));
    });
    EXPECT_EQ(printed.rfind(L"Module 7\r\n", 0), 0u);
    EXPECT_NE(printed.find(L"Version Information:\r\n   Company:    \r\n"), std::wstring::npos);
    EXPECT_EQ(printed.find(L"Module 8"), std::wstring::npos);
}

TEST(CrashReporter, VersionResourceOfSystemLibrary)
{
    wchar_t system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
    ModuleVersionInfo info((std::wstring(system) + L"\\kernel32.dll").c_str());
    uint16_t version[4];
    info.GetFileVersion(version);
    EXPECT_GT(version[0], 0);
    wchar_t company[8];
    info.GetCompanyName(company, 8);
    // The buffer holds 7 characters and the terminator, so a longer company name is cut to fit.
    EXPECT_EQ(wcslen(company), 7u);
    info.Free();
    info.GetCompanyName(company, 8);
    EXPECT_STREQ(company, L"");

    ModuleVersionInfo none(L"Z:\\no\\such\\file.dll");
    none.GetProductVersion(version);
    // The array still holds the numbers of kernel32.dll, so a zero sum shows that all four were
    // overwritten. The values are added as int and cannot wrap round to zero.
    EXPECT_EQ(version[0] + version[1] + version[2] + version[3], 0);
    EXPECT_EQ(none.QueryString(L"ProductName"), nullptr);
}

}  // namespace
