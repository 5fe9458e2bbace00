// The current-directory guard of the test programs, and the current directory with '/'
// separators. Used on the test's main thread only: the current directory is process-wide.
#pragma once

#include <string>

// Makes the folder current for the scope and restores the earlier current directory.
class CurrentDirectoryScope {
public:
    explicit CurrentDirectoryScope(const std::string& utf8Path);
    ~CurrentDirectoryScope();
    CurrentDirectoryScope(const CurrentDirectoryScope&) = delete;
    CurrentDirectoryScope& operator=(const CurrentDirectoryScope&) = delete;

    // False when the folder could not be made current.
    bool Entered() const { return m_entered; }

private:
    std::wstring m_previous;
    bool m_entered = false;
};

// The current directory with '/' separators and no trailing '/' beyond a drive root.
std::string CurrentDirectory();
