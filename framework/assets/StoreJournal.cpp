// Reading and writing the journal: u16 name length, then the name, per record.
#include "framework/assets/StoreJournal.h"

#include <vector>

StoreJournal::StoreJournal(const std::string& path, CKest::IFileAL& fileSystem)
    : m_path(path), m_fileSystem(fileSystem)
{
}

bool StoreJournal::Read(std::set<std::string>& names)
{
    ScopedFile file(m_fileSystem.OpenRead(m_path));
    if (file.IsEmpty()) {
        return false;
    }
    std::vector<char> name(0x10000);
    uint8_t length[2];
    while (file.Read(length, 2) == 2) {
        const int32_t nameLength = int32_t(length[0] | (length[1] << 8));
        if (file.Read(name.data(), nameLength) != nameLength) {
            break;
        }
        names.insert(std::string(name.data(), size_t(nameLength)));
    }
    return true;
}

bool StoreJournal::Append(const std::string& name)
{
    if (name.size() > 0xFFFF) {
        return false;
    }
    ScopedFile file(m_fileSystem.OpenReadWrite(m_path));
    if (file.IsEmpty()) {
        return false;
    }
    file.Get()->Seek(0, 2);
    std::string record;
    record.push_back(char(name.size() & 0xFF));
    record.push_back(char((name.size() >> 8) & 0xFF));
    record += name;
    return file.Get()->Write(record.data(), int32_t(record.size())) == int32_t(record.size());
}

bool StoreJournal::Clear()
{
    return m_fileSystem.Delete(m_path) || !m_fileSystem.Exists(m_path);
}
