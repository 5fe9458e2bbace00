// The crash report's blocks. Addresses and registers print with at least eight hex digits, so
// the 32-bit build's lines are those of the report format and the 64-bit build's have its form.
#include "bootstrap/CrashDumps.h"

#include "bootstrap/CrashReportBuffer.h"
#include "bootstrap/CrashReporter.h"
#include "bootstrap/ModuleVersionInfo.h"
#include "framework/core/ScopedHandle.h"

namespace {

// The cap on one stack dump: 3072 words of four bytes are 12 KiB, or 768 lines of four words.
constexpr size_t kMaxStackWords = 3072;
constexpr size_t kWordsPerLine = 4;

// Widens to the type that %llx takes, so the same format strings serve the 32-bit and the 64-bit
// build.
unsigned long long Hex(uintptr_t value)
{
    return static_cast<unsigned long long>(value);
}

int MiBRoundedUp(DWORDLONG bytes)
{
    // Adding one byte less than a MiB before the shift makes any started MiB count: 0 stays 0, 1
    // and 1048576 bytes give 1, and 1048577 bytes give 2.
    return static_cast<int>((bytes + 0xFFFFF) >> 20);
}

// The texts of the system block and of one module, kept off the stack (see CrashReporter.cpp).
struct DumpTexts {
    // Larger than the 1039 characters asked for when it is filled; modulePath likewise exceeds its
    // 1038.
    wchar_t executable[1040];
    wchar_t user[260];
    wchar_t systemName[64];
    wchar_t systemVersion[64];
    wchar_t modulePath[1039];
    wchar_t company[256];
    wchar_t product[256];
    wchar_t description[256];
} g_dumpTexts;

// The upper end of the crashed thread's stack: the end of the last region of the allocation
// that holds its stack pointer.
uintptr_t StackBaseOf(uintptr_t stackPointer)
{
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(reinterpret_cast<const void*>(stackPointer), &region, sizeof(region)) == 0) {
        // DumpStackRange takes a base that is not above the stack pointer as an empty range, so 0
        // leads to a heading without words.
        return 0;
    }
    const void* allocation = region.AllocationBase;
    uintptr_t end = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
    // A stack is one reservation cut into regions of differing state or protection, so the first
    // region's end need not be the stack's. The walk goes up while the allocation base stays the
    // same; the test for a zero size keeps it from standing still.
    while (VirtualQuery(reinterpret_cast<const void*>(end), &region, sizeof(region)) != 0 &&
           region.AllocationBase == allocation && region.RegionSize != 0) {
        end = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
    }
    return end;
}

}  // namespace

// Works in two passes: each region the range touches must be committed and neither no-access nor a
// guard page, and only then are the bytes copied. One bad region fails the whole range, so callers
// that want partial results ask in small pieces.
bool ReadOwnMemory(uintptr_t address, void* into, size_t size)
{
    // Wine's ReadProcessMemory copies inaccessible pages of the own process: ask first.
    for (uintptr_t at = address; at < address + size;) {
        MEMORY_BASIC_INFORMATION region;
        if (VirtualQuery(reinterpret_cast<const void*>(at), &region, sizeof(region)) == 0 ||
            region.State != MEM_COMMIT || (region.Protect & (PAGE_NOACCESS | PAGE_GUARD)) != 0 ||
            region.RegionSize == 0) {
            return false;
        }
        // Continues at the region's end, not page by page. For 16 bytes at 0x1FF8 in a region
        // ending at 0x2000, the second query is at 0x2000 and covers the last eight.
        at = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
    }
    SIZE_T read = 0;
    // A copy that stops early counts as a failure, so the caller never takes a partly filled
    // buffer for a full one.
    return ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(address), into, size, &read) &&
           read == size;
}

// A failed name query puts "Unknown" in its place, so the block keeps its lines whatever the
// system refuses.
void DumpSystemInfo(HANDLE file)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    wchar_t timeText[64];
    FormatFileTime(now, timeText, 64);
    PrintReport(file, L"Error occurred at %ls.\r\n", timeText);

    DumpTexts& texts = g_dumpTexts;
    if (GetModuleFileNameW(nullptr, texts.executable, 1039) == 0) {
        wcscpy(texts.executable, L"Unknown");
    }
    // Capacity on the way in, length on the way out, so it is set right before the call.
    DWORD userLength = 260;
    if (!GetUserNameW(texts.user, &userLength)) {
        wcscpy(texts.user, L"Unknown");
    }
    PrintReport(file, L"%ls, run by %ls.\r\n", texts.executable, texts.user);

    GetWindowsVersionName(texts.systemName, 64, texts.systemVersion, 64);
    PrintReport(file, L"Operating system:  %ls (%ls).\r\n", texts.systemName, texts.systemVersion);

    SYSTEM_INFO system;
    GetSystemInfo(&system);
    PrintReport(file, L"%d processor(s), type %d.\r\n", static_cast<int>(system.dwNumberOfProcessors),
                static_cast<int>(system.dwProcessorType));

    MEMORYSTATUSEX memory = {};
    // The call rejects the structure unless its size is filled in first. The structure starts
    // zeroed, so a failed query prints zeros rather than stack garbage.
    memory.dwLength = sizeof(memory);
    GlobalMemoryStatusEx(&memory);
    PrintReport(file, L"%d%% memory in use.\r\n", static_cast<int>(memory.dwMemoryLoad));
    PrintReport(file, L"%d MBytes physical memory.\r\n", MiBRoundedUp(memory.ullTotalPhys));
    PrintReport(file, L"%d MBytes physical memory free.\r\n", MiBRoundedUp(memory.ullAvailPhys));
    PrintReport(file, L"%d MBytes paging file.\r\n", MiBRoundedUp(memory.ullTotalPageFile));
    PrintReport(file, L"%d MBytes paging file free.\r\n", MiBRoundedUp(memory.ullAvailPageFile));
    PrintReport(file, L"%d MBytes user address space.\r\n", MiBRoundedUp(memory.ullTotalVirtual));
    PrintReport(file, L"%d MBytes user address space free.\r\n", MiBRoundedUp(memory.ullAvailVirtual));
}

void DumpRegisters(HANDLE file, const CONTEXT& context)
{
#ifdef _WIN64
    // Both builds copy their registers into the same neutral names, so one set of print lines
    // serves them. The 64-bit values appear under the 32-bit labels, and R8 to R15 are not
    // printed.
    uintptr_t di = context.Rdi, si = context.Rsi, ax = context.Rax, bx = context.Rbx, cx = context.Rcx,
              dx = context.Rdx, ip = context.Rip, bp = context.Rbp, sp = context.Rsp;
#else
    uintptr_t di = context.Edi, si = context.Esi, ax = context.Eax, bx = context.Ebx, cx = context.Ecx,
              dx = context.Edx, ip = context.Eip, bp = context.Ebp, sp = context.Esp;
#endif
    PrintReport(file, L"\r\n");
    PrintReport(file, L"Context:\r\n");
    PrintReport(file, L"EDI:    0x%08llx  ESI: 0x%08llx  EAX:   0x%08llx\r\n", Hex(di), Hex(si), Hex(ax));
    PrintReport(file, L"EBX:    0x%08llx  ECX: 0x%08llx  EDX:   0x%08llx\r\n", Hex(bx), Hex(cx), Hex(dx));
    PrintReport(file, L"EIP:    0x%08llx  EBP: 0x%08llx  SegCs: 0x%08x\r\n", Hex(ip), Hex(bp),
                SegmentSelector(context.SegCs));
    PrintReport(file, L"EFlags: 0x%08x  ESP: 0x%08llx  SegSs: 0x%08x\r\n", static_cast<unsigned>(context.EFlags),
                Hex(sp), SegmentSelector(context.SegSs));
}

void DumpInstructionBytes(HANDLE file, uintptr_t address)
{
    // The line of bytes is left open at the end; the line breaks that start the stack block close
    // it.
    PrintReport(file, L"\r\nBytes at CS:EIP:\r\n");
    for (uintptr_t i = 0; i < 16; ++i) {
        uint8_t byte = 0;
        if (ReadOwnMemory(address + i, &byte, 1)) {
            PrintReport(file, L"%02x ", static_cast<unsigned>(byte));
        } else {
            PrintReport(file, L"?? ");
        }
    }
}

void DumpStack(HANDLE file, uintptr_t stackPointer)
{
    DumpStackRange(file, stackPointer, StackBaseOf(stackPointer));
}

void DumpStackRange(HANDLE file, uintptr_t stackPointer, uintptr_t stackBase)
{
    PrintReport(file, L"\r\n\r\nStack:\r\n");
    // The comparison comes first because the unsigned difference would wrap to a huge count if the
    // base were 0 or below the pointer. The division drops a tail of fewer than four bytes.
    size_t words = stackBase > stackPointer ? (stackBase - stackPointer) / sizeof(uint32_t) : 0;
    if (words > kMaxStackWords) {
        words = kMaxStackWords;
    }
    for (size_t first = 0; first < words; first += kWordsPerLine) {
        // The last line may be short: ten words print as lines of four, four and two.
        size_t count = words - first < kWordsPerLine ? words - first : kWordsPerLine;
        uintptr_t address = stackPointer + first * sizeof(uint32_t);
        uint32_t line[kWordsPerLine] = {};
        // An unreadable line ends the dump with a message; the lines already printed stay in the
        // report.
        if (!ReadOwnMemory(address, line, count * sizeof(uint32_t))) {
            PrintReport(file, L"Exception encountered during stack dump.\r\n");
            return;
        }
        PrintReport(file, L"0x%08llx: ", Hex(address));
        for (size_t i = 0; i < count; ++i) {
            PrintReport(file, L"%08x ", static_cast<unsigned>(line[i]));
        }
        // Nine spaces are the width of one "%08x " column, so the text column of a short line
        // stays aligned. With two words on the line, eighteen spaces are added.
        for (size_t i = count; i < kWordsPerLine; ++i) {
            PrintReport(file, L"         ");
        }
        // The text follows memory order while the words print as numbers: the bytes "abcd" show as
        // 64636261 on the left and as abcd on the right.
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(line);
        for (size_t i = 0; i < count * sizeof(uint32_t); ++i) {
            // Only printable ASCII is shown as it is, so a line break or control character on the
            // stack cannot break up the report's lines.
            wchar_t shown = bytes[i] >= 0x20 && bytes[i] <= 0x7E ? static_cast<wchar_t>(bytes[i]) : L'.';
            PrintReport(file, L"%lc", shown);
        }
        PrintReport(file, L"\r\n");
    }
    PrintReport(file, L"\r\n");
}

// Walks the address space upward region by region and offers each committed allocation's base to
// DumpModule, which decides whether it is a module. The loader's own list is not read here.
void DumpModuleList(HANDLE file)
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const uintptr_t end = reinterpret_cast<uintptr_t>(system.lpMaximumApplicationAddress);
    const uintptr_t skip = 64 * 1024;
    uintptr_t lastBase = 0;
    int number = 1;
    for (uintptr_t address = 0; address < end;) {
        MEMORY_BASIC_INFORMATION region;
        if (VirtualQuery(reinterpret_cast<const void*>(address), &region, sizeof(region)) == 0 ||
            region.RegionSize == 0) {
            // Without a usable region there is no size to advance by, so the walk moves on by 64
            // KiB, the granularity at which Windows places allocations.
            address += skip;
            continue;
        }
        uintptr_t base = reinterpret_cast<uintptr_t>(region.AllocationBase);
        // An image has several regions, such as headers, code and data, that share one allocation
        // base. As the walk only rises, comparing with the last base tried lets each allocation
        // through once.
        if (region.State == MEM_COMMIT && base > lastBase) {
            if (DumpModule(file, base, number)) {
                // Only a printed module uses up a number, so the report's numbering has no gaps.
                ++number;
            }
            lastBase = base;
        }
        uintptr_t next = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
        // The sum can wrap at the top of the address space; without this stop the walk would start
        // again from the bottom.
        if (next <= address) {
            break;
        }
        address = next;
    }
}

bool DumpModule(HANDLE file, uintptr_t base, int number)
{
    DumpTexts& texts = g_dumpTexts;
    const wchar_t* path = texts.modulePath;
    // An allocation base is the module handle if an image is mapped there. For a heap or a stack
    // the name lookup fails, which filters those out before their memory is read.
    if (GetModuleFileNameW(reinterpret_cast<HMODULE>(base), texts.modulePath, 1038) == 0) {
        return false;
    }
    IMAGE_DOS_HEADER dos;
    IMAGE_NT_HEADERS nt;
    // The order matters: e_lfanew is used as the offset of the second header only once the first
    // has been read and its signature matches.
    if (!ReadOwnMemory(base, &dos, sizeof(dos)) || dos.e_magic != IMAGE_DOS_SIGNATURE ||
        !ReadOwnMemory(base + static_cast<uintptr_t>(dos.e_lfanew), &nt, sizeof(nt)) ||
        nt.Signature != IMAGE_NT_SIGNATURE) {
        return false;
    }

    // These stay 0 and empty when the file cannot be opened; the module is still listed from its
    // headers in memory.
    DWORD fileSize = 0;
    wchar_t timeText[64] = L"";
    ScopedHandle image(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    FILETIME written;
    if (image.IsValid()) {
        fileSize = GetFileSize(image.Get(), nullptr);
        if (GetFileTime(image.Get(), nullptr, nullptr, &written)) {
            FormatFileTime(written, timeText, 64);
        }
    }

    ModuleVersionInfo version(path);
    version.GetCompanyName(texts.company, 256);
    version.GetProductName(texts.product, 256);
    version.GetFileDescription(texts.description, 256);
    uint16_t fileVersion[4];
    uint16_t productVersion[4];
    version.GetFileVersion(fileVersion);
    version.GetProductVersion(productVersion);

    PrintReport(file, L"Module %d\r\n", number);
    PrintReport(file, L"%ls\r\n", path);
    // The load address: Wine leaves a moved image's header at its preferred base.
    PrintReport(file, L"Image Base: 0x%08llx  Image Size: 0x%08x\r\n", Hex(base),
                static_cast<unsigned>(nt.OptionalHeader.SizeOfImage));
    PrintReport(file, L"Checksum:   0x%08x  Time Stamp: 0x%08x\r\n", static_cast<unsigned>(nt.OptionalHeader.CheckSum),
                static_cast<unsigned>(nt.FileHeader.TimeDateStamp));
    PrintReport(file, L"File Size:  %-10d  File Time:  %ls\r\n", static_cast<int>(fileSize), timeText);
    PrintReport(file, L"Version Information:\r\n");
    PrintReport(file, L"   Company:    %ls\r\n", texts.company);
    PrintReport(file, L"   Product:    %ls\r\n", texts.product);
    PrintReport(file, L"   FileDesc:   %ls\r\n", texts.description);
    PrintReport(file, L"   FileVer:    %d.%d.%d.%d\r\n", fileVersion[0], fileVersion[1], fileVersion[2], fileVersion[3]);
    PrintReport(file, L"   ProdVer:    %d.%d.%d.%d\r\n", productVersion[0], productVersion[1], productVersion[2],
                productVersion[3]);
    PrintReport(file, L"\r\n");
    return true;
}

HMODULE ModuleOfAddress(uintptr_t address)
{
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(reinterpret_cast<const void*>(address), &region, sizeof(region)) == 0 ||
        region.State != MEM_COMMIT) {
        return nullptr;
    }
    // Any committed address yields its allocation's base, also one in a heap. WriteCrashFiles
    // finds no file name for such a base and reports the module as "Unknown".
    return static_cast<HMODULE>(region.AllocationBase);
}
