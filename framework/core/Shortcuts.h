// Shortcut files through the shell's COM objects: program links (".lnk") and Internet
// shortcuts (".url"). COM must be initialised on the calling thread (the launcher's main
// thread); the texts are zero-terminated wide strings that the caller owns.
#pragma once

#include "framework/core/ErrorCode.h"

extern const ErrorCode OkCreateShortcut;
extern const ErrorCode ErrCreateShortcut;
extern const ErrorCode ErrCreateShortcutNoComInterface;

// Detail texts of the failures.
extern const char g_shortcutNoPersistFileText[];
extern const char g_shortcutNoShellLinkText[];
extern const char g_shortcutSaveFailedText[];

// Writes the link file at linkPath that starts target with arguments; result gets
// OkCreateShortcut or the failure. A link path of MAX_PATH characters or more is not saved.
void CreateShellLink(ErrorCode& result, const wchar_t* linkPath, const wchar_t* target,
                     const wchar_t* arguments, const wchar_t* description);
// Writes the Internet shortcut at linkPath that opens url; result as for CreateShellLink.
void CreateUrlShortcut(ErrorCode& result, const wchar_t* linkPath, const wchar_t* url,
                       const wchar_t* description);
