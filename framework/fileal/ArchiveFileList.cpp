// Walks an archive's tables without recursion, so a deep tree cannot exhaust the stack.
#include "framework/fileal/ArchiveFileList.h"

#include "framework/fileal/ArchiveFileSystem.h"

#include <vector>

// Takes a snapshot of the member paths by a depth-first walk under the archive's lock, using a
// stack of iterator pairs with the path prefix of each level. Next then hands out the copied names
// without the lock, so later changes to the archive do not show until Begin runs again. Before the
// first Begin, Next answers false.
void ArchiveFileList::Begin(const std::string& pattern)
{
    (void)pattern;
    m_names.clear();
    ScopedLock guard(m_archive->GetLock());
    const DirectoryTable* root = m_archive->GetRoot();
    if (root) {
        struct Level {
            DirectoryTable::const_iterator at;
            DirectoryTable::const_iterator end;
            std::string prefix;
        };
        std::vector<Level> stack(1, Level{root->begin(), root->end(), std::string()});
        while (!stack.empty()) {
            Level& level = stack.back();
            if (level.at == level.end) {
                stack.pop_back();
                continue;
            }
            const std::string path =
                level.prefix.empty() ? level.at->first : level.prefix + "/" + level.at->first;
            const DirectoryEntry& entry = level.at->second;
            // Advance before the push below: push_back may reallocate the stack and leave level
            // dangling, and the walk must resume after this directory once its child is done.
            ++level.at;
            if (entry.kind == 2) {
                m_names.push_back(path);
            } else if (const DirectoryTable* child = m_archive->FindDirectory(entry.directory->id)) {
                stack.push_back(Level{child->begin(), child->end(), path});
            }
        }
    }
    m_current = m_names.begin();
}

bool ArchiveFileList::Next(std::string& out)
{
    if (m_current == m_names.end())
        return false;
    out = *m_current;
    ++m_current;
    return true;
}
