// The per-test folder and raw file checks of the direct file layer's tests; see FolderFixture.h.
#include "FolderFixture.h"

// Ties a scratch folder named after the running test to that test's lifetime, and hands raw reads
// and writes to the shared whole-file helpers.
void FolderFixture::SetUp()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_folder.reset(new ScratchFolder(std::string("zor-fileal-") + info->name()));
    ASSERT_TRUE(m_folder->IsCreated());
}

void FolderFixture::TearDown()
{
    if (m_folder && m_folder->IsCreated()) {
        // A copy, so the check after Remove does not depend on what Remove leaves in the folder
        // object.
        const std::wstring root = WideRoot();
        m_folder->Remove();
        EXPECT_FALSE(DirectoryExists(root));
    }
}

void WriteRaw(const std::wstring& path, const std::string& bytes)
{
    EXPECT_TRUE(WriteWholeFile(path, bytes)) << SystemUtf8(path);
}

std::string ReadRaw(const std::wstring& path)
{
    std::string bytes;
    return ReadWholeFile(path, bytes) ? bytes : std::string("<missing>");
}
