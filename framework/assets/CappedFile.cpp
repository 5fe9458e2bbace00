// Forwards every call to the wrapped file, refusing writes that would pass the limit.
#include "framework/assets/CappedFile.h"

namespace CKest {

namespace {

// The wrapper keeps no position or size of its own, so a writer that knows only IFile meets the
// limit as a Write that returns 0.
class CappedFile : public IFile {
public:
    CappedFile(IFile* file, int64_t limit) : m_file(file), m_limit(limit) {}

    int32_t Read(void* buffer, int32_t length) override { return m_file->Read(buffer, length); }
    int32_t Write(const void* buffer, int32_t length) override
    {
        // The sum starts at the current position, not the size, so earlier bytes can be rewritten
        // after a Seek. With a limit of 100, 10 bytes at 90 pass and at 91 are refused.
        if (int64_t(m_file->Tell()) + length > m_limit) {
            return 0;
        }
        return m_file->Write(buffer, length);
    }
    void Close() override
    {
        m_file->Close();
        // The object frees itself, so the pointer is dead after Close.
        delete this;
    }
    bool Eof() override { return m_file->Eof(); }
    int32_t Tell() override { return m_file->Tell(); }
    int32_t Seek(int32_t offset, int32_t origin) override { return m_file->Seek(offset, origin); }
    int32_t Size() override { return m_file->Size(); }
    bool Flush() override { return m_file->Flush(); }
    DateTime GetModificationTime() override { return m_file->GetModificationTime(); }

private:
    IFile* m_file;
    int64_t m_limit;
};

}  // namespace

IFile* CapFileLength(IFile* file, int64_t limit)
{
    return file != nullptr ? new CappedFile(file, limit) : nullptr;
}

}  // namespace CKest
