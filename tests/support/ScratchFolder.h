// A fresh folder under the system's temporary directory for one test, owned by its creator and
// removed with everything in it when it goes. Used on the test's own thread.
#pragma once

#include <string>

class ScratchFolder {
public:
    // The tag starts the folder's name, so a leftover folder shows which tests made it.
    explicit ScratchFolder(const std::string& tag = "zor-test");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // False when no folder could be made.
    bool IsCreated() const { return m_created; }
    // UTF-8 with '/' separators, no trailing '/'.
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    // The same folder as UTF-16 with '\' separators, for checks through the system alone.
    const std::wstring& WidePath() const { return m_wide; }
    std::wstring WideFile(const std::wstring& name) const { return m_wide + L"\\" + name; }

    // Writes a file of the folder with exactly these bytes; false when it cannot.
    bool WriteFile(const std::string& name, const std::string& bytes) const;
    // The bytes of a file of the folder; empty when it cannot be read.
    std::string ReadFile(const std::string& name) const;

    // Removes the folder and everything in it now; true when it is gone. Safe to call twice.
    bool Remove();

private:
    std::wstring m_wide;
    std::string m_path;
    bool m_created = false;
};
