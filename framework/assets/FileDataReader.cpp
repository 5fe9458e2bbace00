// Reading a local file for a decode.
#include "framework/assets/FileDataReader.h"

#include "framework/fileal/FileALDirect.h"

namespace CKest {

// Feeds a decode from a local file held in a ScopedFile: Open sets the size, Read follows, and
// Close lets go of the file.
FileDataReader::~FileDataReader() = default;

bool FileDataReader::Open(const std::string& name, int32_t& size, bool, int32_t)
{
    size = 0;
    if (!m_file.Attach(g_fileSystem->OpenRead(name))) {
        return false;
    }
    size = m_file.Get()->Size();
    return true;
}

bool FileDataReader::Read(void* buffer, int32_t length, int32_t& read)
{
    read = m_file.Read(buffer, length);
    // A negative count is an error; zero is the end of the file and still returns true.
    if (read < 0) {
        read = 0;
        return false;
    }
    return true;
}

void FileDataReader::Close()
{
    m_file.Close();
}

}  // namespace CKest
