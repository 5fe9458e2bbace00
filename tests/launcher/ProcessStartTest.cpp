// Starting programs and copying the running executable: the started program gets its quoted
// path and the parameters, a missing program or an unwritable target is a failure.
#include "bootstrap/Bootstrapper.h"
#include "bootstrap/ProcessStart.h"
#include "framework/core/ScopedHandle.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WholeFile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string SystemProgram(const char* name)
{
    char system[MAX_PATH];
    UINT length = GetSystemDirectoryA(system, MAX_PATH);
    return std::string(system, length) + "\\" + name;
}

TEST(ProcessStart, StartsWithParametersAndHandsOverHandles)
{
    // (parameters, exit code the program ends with)
    const std::pair<const char*, DWORD> rows[] = {{"/c exit 7", 7}, {"/c exit 0", 0}};
    for (const auto& row : rows) {
        PROCESS_INFORMATION info = {};
        ASSERT_TRUE(SafeCreateProcess(SystemProgram("cmd.exe"), row.first, &info));
        ScopedHandle process(info.hProcess);
        ScopedHandle thread(info.hThread);
        ASSERT_EQ(WaitForSingleObject(process.Get(), 30000), WAIT_OBJECT_0);
        DWORD code = 99;
        GetExitCodeProcess(process.Get(), &code);
        EXPECT_EQ(code, row.second) << row.first;
    }
    EXPECT_TRUE(SafeCreateProcess(SystemProgram("cmd.exe"), "/c exit 0", nullptr));
}

TEST(ProcessStart, MissingProgramFails)
{
    PROCESS_INFORMATION info = {};
    EXPECT_FALSE(SafeCreateProcess("Z:\\no\\such\\program.exe", "-x", &info));
    EXPECT_EQ(info.hProcess, nullptr);
    EXPECT_FALSE(SafeCreateProcess("", "", nullptr));
}

TEST(ProcessStart, CopyOfTheRunningModule)
{
    ScratchFolder folder("zor-copy");
    const std::wstring self = RunningModulePath();
    ASSERT_FALSE(self.empty());
    std::string original;
    ASSERT_TRUE(ReadWholeFile(self, original));

    ASSERT_TRUE(Bootstrapper::CopyFileWithRetry(self, folder.WideFile(L"zor-update.exe")));
    std::string copied;
    ASSERT_TRUE(ReadWholeFile(folder.WideFile(L"zor-update.exe"), copied));
    EXPECT_EQ(copied, original);
    ASSERT_TRUE(Bootstrapper::CopyFileWithRetry(self, folder.WideFile(L"zor-update.exe")));

    // A folder in the copy's place: three failed attempts.
    ASSERT_TRUE(CreateDirectoryW(folder.WideFile(L"blocked.exe").c_str(), nullptr));
    DWORD before = GetTickCount();
    EXPECT_FALSE(Bootstrapper::CopyFileWithRetry(self, folder.WideFile(L"blocked.exe")));
    EXPECT_GE(GetTickCount() - before, 2900u);
}

}  // namespace
