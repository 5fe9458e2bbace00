// LoadTranslationResource over the Windows resource functions.
#include "bootstrap/TranslationResource.h"

#include "bootstrap/Bootstrapper.h"
#include "framework/core/TranslationLanguage.h"
#include "framework/core/TranslationTable.h"

#include <windows.h>

namespace {
// Goes through the Windows steps of finding, loading, locking and sizing an embedded resource,
// then hands the bytes to the shared translation table and picks its language.
constexpr WORD kTranslationResourceId = 200;
}

void LoadTranslationResource()
{
    HRSRC resource = FindResourceW(g_instanceHandle, MAKEINTRESOURCEW(kTranslationResourceId), L"XML");
    if (resource == nullptr) {
        return;
    }
    HGLOBAL loaded = LoadResource(g_instanceHandle, resource);
    if (loaded == nullptr) {
        return;
    }
    const char* bytes = static_cast<const char*>(LockResource(loaded));
    if (bytes == nullptr) {
        return;
    }
    DWORD size = SizeofResource(g_instanceHandle, resource);
    TranslationTable* table = GetTranslationTable();
    // The size goes along because resource data has no terminating zero to mark its end.
    table->LoadTranslations(bytes, size);
    // A return at an earlier step leaves the language unset too.
    table->SetLanguage(ReadLanguageId());
}
