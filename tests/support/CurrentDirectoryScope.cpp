// The current-directory guard; see CurrentDirectoryScope.h.
#include "tests/support/CurrentDirectoryScope.h"

#include "tests/support/WholeFile.h"

#include <windows.h>

#include <algorithm>

CurrentDirectoryScope::CurrentDirectoryScope(const std::string& utf8Path)
{
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    m_previous = previous;
    // A failed change leaves the current directory as it was, and only Entered() tells the caller.
    m_entered = SetCurrentDirectoryW(SystemWide(utf8Path).c_str()) != FALSE;
}

CurrentDirectoryScope::~CurrentDirectoryScope()
{
    SetCurrentDirectoryW(m_previous.c_str());
}

std::string CurrentDirectory()
{
    wchar_t current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    std::string path = SystemUtf8(current);
    std::replace(path.begin(), path.end(), '\\', '/');
    // The limit of 3 keeps the slash of a drive root: "C:/" stays, while "C:/work/" becomes
    // "C:/work".
    while (path.size() > 3 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}
