// Shortcut creation over IShellLinkW, IUniformResourceLocatorW and IPersistFile; the save is
// the last step, so a failure never leaves a half-written file behind.
#include "framework/core/Shortcuts.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <intshcut.h>

#include <cwchar>

// Creates shell shortcuts by making a COM object, filling in its properties and saving it to disk
// through IPersistFile. Both public functions set the result to success first and replace it at
// the step that fails, so the caller reads a single outcome. Each interface pointer is held by a
// ScopedInterface, which releases it on early returns too. Null texts are turned into empty
// strings before they reach the shell.
const ErrorCode OkCreateShortcut("CreateShortcut", false);
const ErrorCode ErrCreateShortcut("CreateShortcut", true);
const ErrorCode ErrCreateShortcutNoComInterface("CreateShortcut - no com interface", true);

const char g_shortcutNoPersistFileText[] = "could not open persist file interface";
const char g_shortcutNoShellLinkText[] = "could not open shell link interface";
const char g_shortcutSaveFailedText[] = "saving short cut failed";

namespace
{
// Owner of one COM interface pointer; releases it once.
template <class T>
class ScopedInterface
{
public:
    ScopedInterface() = default;
    ~ScopedInterface() { Reset(); }
    ScopedInterface(const ScopedInterface&) = delete;
    ScopedInterface& operator=(const ScopedInterface&) = delete;

    // Gives COM calls a place to store an interface pointer. A pointer held from before is
    // released first, so the object can be reused without leaking a reference.
    void** Receive()
    {
        Reset();
        return reinterpret_cast<void**>(&m_pointer);
    }
    T* operator->() const { return m_pointer; }
    T* Get() const { return m_pointer; }
    void Reset()
    {
        if (m_pointer)
            m_pointer->Release();
        m_pointer = nullptr;
    }

private:
    T* m_pointer = nullptr;
};

const wchar_t* OrEmpty(const wchar_t* text)
{
    return text ? text : L"";
}

// Saves through IPersistFile with the link path in a MAX_PATH buffer; false when the path
// does not fit or the save does not answer S_OK.
bool SaveShortcut(IPersistFile* file, const wchar_t* linkPath)
{
    wchar_t path[MAX_PATH];
    const wchar_t* source = OrEmpty(linkPath);
    const size_t length = wcslen(source);
    // The limit counts the terminating zero: 259 characters plus the zero fill the 260 places of
    // the buffer, and 260 characters are refused. A null path arrives here as an empty one and is
    // refused too.
    if (length == 0 || length >= MAX_PATH)
        return false;
    wmemcpy(path, source, length + 1);
    // TRUE makes the path the object's current file. Comparing with S_OK is stricter than
    // SUCCEEDED: S_FALSE also counts as a failure.
    return file->Save(path, TRUE) == S_OK;
}
}

void CreateShellLink(ErrorCode& result, const wchar_t* linkPath, const wchar_t* target,
                     const wchar_t* arguments, const wchar_t* description)
{
    result = OkCreateShortcut;
    ScopedInterface<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                link.Receive())) || !link.Get())
    {
        result = ErrCreateShortcutNoComInterface;
        return;
    }
    link->SetPath(OrEmpty(target));
    link->SetArguments(OrEmpty(arguments));
    link->SetDescription(OrEmpty(description));

    // A second interface of the same COM object, with its own reference, so what was set through
    // link is what file saves. Each owner releases just its own reference.
    ScopedInterface<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.Receive())) || !file.Get())
    {
        result = ErrCreateShortcutNoComInterface.WithDetail(g_shortcutNoPersistFileText);
        return;
    }
    // The properties must be set before this point, since the save writes the object as it stands.
    if (!SaveShortcut(file.Get(), linkPath))
        result = ErrCreateShortcut.WithDetail(g_shortcutSaveFailedText);
}

void CreateUrlShortcut(ErrorCode& result, const wchar_t* linkPath, const wchar_t* url,
                       const wchar_t* description)
{
    result = OkCreateShortcut;
    ScopedInterface<IUniformResourceLocatorW> locator;
    if (FAILED(CoCreateInstance(CLSID_InternetShortcut, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IUniformResourceLocatorW, locator.Receive())) || !locator.Get())
    {
        result = ErrCreateShortcutNoComInterface;
        return;
    }
    ScopedInterface<IPersistFile> file;
    if (FAILED(locator->QueryInterface(IID_IPersistFile, file.Receive())) || !file.Get())
    {
        result = ErrCreateShortcutNoComInterface.WithDetail(g_shortcutNoPersistFileText);
        return;
    }
    // All three interfaces are obtained before anything is set or saved, so a missing one leaves
    // no file.
    ScopedInterface<IShellLinkW> link;
    if (FAILED(locator->QueryInterface(IID_IShellLinkW, link.Receive())) || !link.Get())
    {
        result = ErrCreateShortcutNoComInterface.WithDetail(g_shortcutNoShellLinkText);
        return;
    }
    // The address goes in through the shell-link interface of the Internet shortcut object; the
    // locator pointer serves only to create the object and to query the other two interfaces.
    link->SetPath(OrEmpty(url));
    link->SetDescription(OrEmpty(description));
    if (!SaveShortcut(file.Get(), linkPath))
        result = ErrCreateShortcut.WithDetail(g_shortcutSaveFailedText);
}
