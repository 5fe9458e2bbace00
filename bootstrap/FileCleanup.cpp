// Deletion of the files that match a pattern in one folder (the pre-launch step's "*.tmp").
#include "bootstrap/InstallationCheck.h"

#include "framework/core/Strings.h"
#include "framework/fileal/FileALDirect.h"

#include <windows.h>

void DeleteFilesIn(const std::string& directory, const std::string& pattern)
{
    if (g_fileSystem == nullptr) {
        return;
    }
    CKest::ISearchHandle* search = g_fileSystem->FindFirst(directory + "/" + pattern);
    if (search == nullptr) {
        return;
    }
    do {
        if (!search->isDirectory && !search->name.empty() && search->name[0] != '.') {
            DeleteFileW(Utf8ToWide(directory + "/" + search->name).c_str());
        }
    } while (g_fileSystem->FindNext(search));
    g_fileSystem->FindClose(search);
}
