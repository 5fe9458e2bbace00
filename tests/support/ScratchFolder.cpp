// Scratch folders under the temporary directory; see ScratchFolder.h.
#include "tests/support/ScratchFolder.h"

#include "tests/support/WholeFile.h"

#include <windows.h>

#include <algorithm>

namespace {

// Deletes the folder's files, read-only ones too, and its subfolders, then the folder.
void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            // Every listing holds these two entries; following them would recurse into the same
            // folder or climb into its parent.
            if (name == L"." || name == L"..") {
                continue;
            }
            const std::wstring child = folder + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                // DeleteFileW refuses a read-only file, so the attribute is cleared first.
                SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(search, &entry));
        // The search handle must be closed before the removal below, since an open one keeps the
        // folder in use.
        FindClose(search);
    }
    // This succeeds only on an empty folder, so a child that could not be deleted leaves its
    // parents standing too.
    RemoveDirectoryW(folder.c_str());
}

}  // namespace

ScratchFolder::ScratchFolder(const std::string& tag)
{
    wchar_t base[MAX_PATH + 1] = {};
    DWORD length = GetTempPathW(MAX_PATH + 1, base);
    // Zero means failure, and a length above MAX_PATH is the size the call would have needed, not
    // that of a path in the buffer.
    if (length == 0 || length > MAX_PATH) {
        return;
    }
    std::wstring root(base, length);
    // The temporary path ends in a separator; it is dropped because the prefix adds its own.
    while (!root.empty() && (root.back() == L'\\' || root.back() == L'/')) {
        root.pop_back();
    }
    // Process ids repeat between runs, so a name is only taken when its folder is new.
    static LONG sequence = 0;
    const std::wstring prefix = root + L"\\" + SystemWide(tag) + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-";
    for (int attempt = 0; attempt < 1000 && !m_created; ++attempt) {
        // The sequence is shared by all instances in the process, so two folders with the same tag
        // still get different numbers.
        m_wide = prefix + std::to_wstring(InterlockedIncrement(&sequence));
        if (CreateDirectoryW(m_wide.c_str(), nullptr)) {
            // Only an existing folder is worth another number; any other error would repeat, so
            // the loop gives up.
            m_created = true;
        } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    if (!m_created) {
        // Both paths are empty when no folder was made.
        m_wide.clear();
        return;
    }
    m_path = SystemUtf8(m_wide);
    std::replace(m_path.begin(), m_path.end(), '\\', '/');
}

ScratchFolder::~ScratchFolder()
{
    Remove();
}

bool ScratchFolder::WriteFile(const std::string& name, const std::string& bytes) const
{
    return WriteWholeFile(File(name), bytes);
}

std::string ScratchFolder::ReadFile(const std::string& name) const
{
    std::string bytes;
    if (!ReadWholeFile(File(name), bytes)) {
        bytes.clear();
    }
    return bytes;
}

bool ScratchFolder::Remove()
{
    if (m_created) {
        RemoveTree(m_wide);
        // The flag follows what is on disk, so after a partial removal another call, or the
        // destructor, tries again.
        m_created = DirectoryExists(m_wide);
    }
    return !m_created;
}
