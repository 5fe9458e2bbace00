// The installation step's helpers: the free-space rule and its shortfall, the sizes that skip
// the check, DirectX packing and its file table, file versions, and the deletion of matching files.
#include "bootstrap/BootLog.h"
#include "bootstrap/DirectXVersion.h"
#include "bootstrap/InstallationCheck.h"
#include "framework/fileal/FileALDirect.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WholeFile.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The sizes in the free-space tests are worked in this unit, and DiskShortfallMiB also gives its
// answer in whole units of it.
constexpr uint64_t kMiB = 1024 * 1024;

// Keeps each log call as one string with a level letter in front, so a test can check the level
// and the text together.
class RecordingLog : public CKest::BootLog {
public:
    void LogTrace(const std::string& text) override { lines.push_back("T " + text); }
    void LogInfo(const std::string& text) override { lines.push_back("I " + text); }
    void LogWarning(const std::string& text) override { lines.push_back("W " + text); }
    void LogError(const std::string& text) override { lines.push_back("E " + text); }
    LogFile* GetLogFile() override { return nullptr; }
    std::vector<std::string> lines;
};

TEST(DiskSpace, RuleAndShortfall)
{
    // In single precision 100 MiB times 1.1 comes to 110 MiB, and the fixed reserve of 64 MiB
    // brings the need to 174 MiB.
    EXPECT_EQ(RequiredDiskBytes(100 * kMiB), static_cast<uint64_t>(static_cast<float>(100 * kMiB) * 1.1f) + 64 * kMiB);
    // 174 MiB needed with 150 MiB free leaves 24 MiB short.
    EXPECT_EQ(DiskShortfallMiB(RequiredDiskBytes(100 * kMiB), 150 * kMiB), 24u);
    // A lack of 3 bytes is rounded up to 1 MiB, so a real shortage is not reported as zero.
    EXPECT_EQ(DiskShortfallMiB(1000, 997), 1u);
    // The reserve is needed even when there is nothing to download.
    EXPECT_EQ(DiskShortfallMiB(RequiredDiskBytes(0), 0), 64u);
}

TEST(DiskSpace, SizesThatNeedNoDiskRead)
{
    // (size, log lines): nothing for 0; one information line for a negative size.
    RecordingLog zero;
    EXPECT_TRUE(CheckDiskSpace(&zero, 0));
    EXPECT_TRUE(zero.lines.empty());
    // These have the top bit set, so read as signed numbers they are -1, -6 and the lowest 64-bit
    // value.
    for (uint64_t negative : {UINT64_MAX, UINT64_MAX - 5, 1ull << 63}) {
        RecordingLog log;
        EXPECT_TRUE(CheckDiskSpace(&log, negative));
        // The assertion ends the test here when the count is wrong, because the next line indexes
        // the first entry.
        ASSERT_EQ(log.lines.size(), 1u);
        // A search from the end limited to position 0 is a test for a prefix. The minus sign at
        // its end shows that the size is printed as a signed number.
        EXPECT_EQ(log.lines[0].rfind("I CheckDiskSpace - download size -", 0), 0u) << log.lines[0];
    }
}

// This reads the real disk, so the machine must have a little more than 64 MiB free for the test
// to pass.
TEST(DiskSpace, SmallDownloadFitsAndTracesTheFreeBytes)
{
    RecordingLog log;
    EXPECT_TRUE(CheckDiskSpace(&log, 1));
    ASSERT_EQ(log.lines.size(), 1u);
    // The number of free bytes differs between machines, so only the length is compared. It holds
    // because the value is padded to 16 hex digits.
    EXPECT_EQ(log.lines[0].size(), std::string("T Free disk space - 0x0123456789abcdef bytes").size()) << log.lines[0];
    EXPECT_EQ(log.lines[0].rfind("T Free disk space - 0x", 0), 0u);
}

TEST(DirectX, PackingAndComparison)
{
    EXPECT_EQ(PackDirectXVersion(9, 0, L'c'), kMinimumDirectXVersion);
    EXPECT_EQ(PackDirectXVersion(9, 0, L'C'), kMinimumDirectXVersion);
    EXPECT_LT(PackDirectXVersion(9, 0, L'b'), kMinimumDirectXVersion);
    EXPECT_LT(PackDirectXVersion(9, 0, L' '), kMinimumDirectXVersion);
    EXPECT_GT(PackDirectXVersion(10, 0, L' '), kMinimumDirectXVersion);
    // The major version sits above bit 16, the minor version above bit 8, and the letter is its
    // place in the alphabet: 8 gives 0x80000, 1 gives 0x100 and z gives 26, or 0x1A.
    EXPECT_EQ(PackDirectXVersion(8, 1, L'z'), 0x8011Au);

    EXPECT_EQ(CompareFileVersion(0x0004000800000190ull, 0x0004000800000190ull), 0);
    EXPECT_EQ(CompareFileVersion(0x0005000000000000ull, 0x00040009FFFFFFFFull), 1);
    // The upper halves are equal here, so the lower halves decide. They must be compared as
    // unsigned, since 0xFFFF0000 would be negative as a signed 32-bit number.
    EXPECT_EQ(CompareFileVersion(0x00040008FFFF0000ull, 0x0004000800010000ull), 1);
    // The upper half outweighs the lower one: 0.0 with a large lower half is still older than 0.1
    // with an empty one.
    EXPECT_EQ(CompareFileVersion(0x0000000080000000ull, 0x0000000100000000ull), -1);
}

// The version table that TableVersion answers from. It is a global because the callback receives
// only a path and an output pointer. FileTable replaces it before each call.
std::map<std::wstring, uint64_t> g_versions;

HRESULT TableVersion(const wchar_t* path, uint64_t* version)
{
    std::wstring name(path);
    // A path without a backslash keeps its whole name, because npos plus 1 wraps to 0.
    name = name.substr(name.find_last_of(L'\\') + 1);
    auto found = g_versions.find(name);
    if (found == g_versions.end()) {
        return E_FAIL;
    }
    *version = found->second;
    return S_OK;
}

constexpr uint64_t V(uint64_t a, uint64_t b, uint64_t c, uint64_t d)
{
    return (a << 48) | (b << 32) | (c << 16) | d;
}

TEST(DirectX, FileTable)
{
    struct Row {
        std::map<std::wstring, uint64_t> files;
        uint32_t major, minor;
        wchar_t letter;
    };
    const Row rows[] = {
        {{}, 0, 0, L' '},
        {{{L"ddraw.dll", V(4, 2, 0, 95)}}, 1, 0, L' '},
        {{{L"ddraw.dll", V(4, 2, 0, 94)}}, 0, 0, L' '},
        {{{L"ddraw.dll", V(4, 4, 0, 68)}, {L"d3drg8x.dll", V(4, 4, 0, 70)}}, 3, 0, L'a'},
        {{{L"ddraw.dll", V(4, 7, 0, 700)}, {L"dinput.dll", V(4, 7, 0, 716)}}, 7, 0, L'a'},
        {{{L"ddraw.dll", V(5, 1, 2258, 400)}}, 8, 0, L' '},
        // One-threshold rows take any major version; two-threshold rows only 4 and 5.
        {{{L"ddraw.dll", V(5, 1, 2258, 399)}}, 7, 0, L' '},
        {{{L"ddraw.dll", V(6, 1, 0, 0)}, {L"d3d8.dll", V(6, 1, 2600, 901)}}, 7, 0, L' '},
        {{{L"ddraw.dll", V(5, 1, 2258, 400)}, {L"d3d8.dll", V(5, 1, 2600, 901)}, {L"mpg2splt.ax", V(6, 3, 1, 885)}}, 8, 1, L'b'},
        {{{L"ddraw.dll", V(4, 8, 0, 400)}, {L"dpnet.dll", V(4, 9, 0, 134)}}, 8, 2, L' '},
        {{{L"ddraw.dll", V(4, 2, 0, 95)}, {L"d3d9.dll", V(0, 0, 0, 1)}}, 9, 0, L' '},
    };
    for (const Row& row : rows) {
        g_versions = row.files;
        // Start values that no row expects, so an output left unwritten fails the comparison, also
        // for the empty table.
        uint32_t major = 77, minor = 77;
        wchar_t letter = L'?';
        DirectXVersionFromFiles(&TableVersion, L"C:\\sys", major, minor, letter);
        EXPECT_EQ(major, row.major);
        EXPECT_EQ(minor, row.minor);
        EXPECT_EQ(letter, row.letter);
    }
}

TEST(DirectX, FileVersionErrorsAndSystemLibrary)
{
    uint64_t version = 1;
    EXPECT_EQ(GetFileVersion(nullptr, &version), E_INVALIDARG);
    EXPECT_EQ(GetFileVersion(L"kernel32.dll", nullptr), E_INVALIDARG);
    EXPECT_EQ(GetFileVersion(L"Z:\\no\\such\\file.dll", &version), E_FAIL);
    wchar_t system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
    EXPECT_EQ(GetFileVersion((std::wstring(system) + L"\\kernel32.dll").c_str(), &version), S_OK);
    EXPECT_GT(version >> 48, 0u);

    wchar_t text[16];
    uint32_t packed = 0;
    CoInitialize(nullptr);
    ASSERT_EQ(GetDirectXVersion(&packed, text, 16), S_OK);
    EXPECT_GE(packed >> 16, 9u);
    // The text form must begin with the same major version as the packed number, as in a text
    // starting with 9 and a dot for a packed 9.
    EXPECT_EQ(std::to_wstring(packed >> 16), std::wstring(text).substr(0, std::wstring(text).find(L'.')));
    CoUninitialize();
}

TEST(DeleteFiles, OnlyMatchingPlainFiles)
{
    CreateFileALDirect();
    ScratchFolder folder("zor-delete");
    ASSERT_TRUE(folder.WriteFile("a.tmp", "1"));
    ASSERT_TRUE(folder.WriteFile("b.tmp", "2"));
    ASSERT_TRUE(folder.WriteFile(".hidden.tmp", "3"));
    ASSERT_TRUE(folder.WriteFile("keep.dat", "4"));
    ASSERT_TRUE(CreateDirectoryW(folder.WideFile(L"dir.tmp").c_str(), nullptr));
    // The pattern also fits .hidden.tmp and dir.tmp, yet both must stay: names with a leading dot
    // and folders are passed over.
    DeleteFilesIn(folder.Path(), "*.tmp");
    EXPECT_FALSE(PathExists(folder.WideFile(L"a.tmp")));
    EXPECT_FALSE(PathExists(folder.WideFile(L"b.tmp")));
    EXPECT_TRUE(FileExists(folder.WideFile(L".hidden.tmp")));
    EXPECT_TRUE(FileExists(folder.WideFile(L"keep.dat")));
    EXPECT_TRUE(DirectoryExists(folder.WideFile(L"dir.tmp")));
    // Nothing matches this pattern, and the call only has to return normally.
    DeleteFilesIn(folder.Path(), "*.none");
}

}  // namespace
