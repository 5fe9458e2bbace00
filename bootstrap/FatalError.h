// The launcher's fatal errors: the table of 25 numbered messages, the message box, and the end
// of the process with exit code 1. Any thread may raise one; the table is constant data.
#pragma once

#include <string>

struct ErrorTableEntry {
    int code;
    bool checkConnectivity;
    const char* token;
};

inline constexpr int kErrorTableSize = 25;
// Codes below 0 or above 24 are shown and logged as this one.
inline constexpr int kUnknownErrorCode = 24;

// The entry of a code; the last entry for a code outside the table.
const ErrorTableEntry& FindErrorEntry(int code);

// Deletes the asset manager, logs the message, probes the connection for codes that ask for
// it, shows the box and ends the process with exit code 1.
[[noreturn]] void FatalError(int code);
void ShowErrorBox(int code);
// "<caption> (<code>) server <n>:\n" and the translated message.
std::wstring GetErrorText(int code);
// The translation of "TXT_ERROR".
std::wstring GetErrorCaption();
// The server number inside an asset server's id text: the number from its first decimal
// digit on, 0 when it holds none.
int ServerNumberFromId(const std::wstring& serverId);

// Logs the text, shows it under the error caption and ends the process with exit code 1.
[[noreturn]] void FatalErrorText(const std::string& text);
[[noreturn]] void FatalErrorTextW(const std::wstring& text);
