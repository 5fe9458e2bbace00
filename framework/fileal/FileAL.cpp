// Interface destructors, the owner of one open file, and the base-directory helpers; see FileAL.h.
#include "framework/fileal/FileAL.h"

#include "framework/core/Strings.h"

#include <algorithm>
#include <vector>

namespace CKest {

IFile::~IFile() = default;

ISearchHandle::~ISearchHandle() = default;

IFileAL::~IFileAL() = default;

}  // namespace CKest

ScopedFile::~ScopedFile()
{
    Close();
}

bool ScopedFile::Attach(CKest::IFile* file)
{
    Close();
    m_file = file;
    return file != nullptr;
}

bool ScopedFile::Close()
{
    if (m_file == nullptr) {
        return false;
    }
    CKest::IFile* file = m_file;
    m_file = nullptr;
    file->Close();
    return true;
}

bool ScopedFile::Eof()
{
    return m_file == nullptr || m_file->Eof();
}

int32_t ScopedFile::Read(void* buffer, int32_t length)
{
    return m_file == nullptr ? 0 : m_file->Read(buffer, length);
}

std::string GetCurrentDirectoryPath()
{
    // The directory may change between the size query and the copy: retry while it grew.
    DWORD size = GetCurrentDirectoryW(0, nullptr);
    while (size != 0) {
        std::vector<wchar_t> buffer(size);
        DWORD length = GetCurrentDirectoryW(size, buffer.data());
        if (length == 0) {
            break;
        }
        if (length < size) {
            std::string path = WideToUtf8(std::wstring(buffer.data(), length));
            std::replace(path.begin(), path.end(), '\\', '/');
            return path;
        }
        size = length;
    }
    return std::string();
}

std::string GetWorkingDirectory()
{
    return GetCurrentDirectoryPath();
}
