// Test driver: loads the translation resource compiled into this program and prints, for each
// language index and each token given on the command line, the translation as UTF-8 in
// hexadecimal: "<index> <token> <hex>" per line. Exit code 1 when the resource cannot be read.
#include "framework/core/Strings.h"
#include "framework/core/TranslationTable.h"

#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(200), L"XML");
    HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
    const char* data = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    if (!data)
        return 1;
    TranslationTable* table = GetTranslationTable();
    const ErrorCode result = table->LoadTranslations(data, SizeofResource(nullptr, found));
    if (result.IsFailure())
    {
        std::printf("%s\n", result.ToString().c_str());
        return 1;
    }
    for (int32_t language = 0; language < kTranslationLanguageCount; ++language)
    {
        table->SetLanguage(language);
        for (int i = 1; i < argc; ++i)
        {
            const std::string token = WideToUtf8(argv[i]);
            const std::string text = WideToUtf8(table->Translate(token));
            std::string hex;
            for (unsigned char byte : text)
                hex += FormatString("%02x", byte);
            std::printf("%d %s %s\n", language, token.c_str(), hex.empty() ? "-" : hex.c_str());
        }
    }
    DestroyTranslationTable();
    return 0;
}
