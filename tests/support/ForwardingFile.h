// A file that hands every call to the file it wraps and owns; test doubles of a failing or short
// file derive from it and override only the calls they change. Thread of its opener.
#pragma once

#include "framework/fileal/FileAL.h"

#include <cstdint>

class ForwardingFile : public CKest::IFile {
public:
    // Takes the file over: it is closed with this one.
    explicit ForwardingFile(CKest::IFile* inner) : m_inner(inner) {}

    int32_t Read(void* buffer, int32_t length) override { return Inner()->Read(buffer, length); }
    int32_t Write(const void* buffer, int32_t length) override { return Inner()->Write(buffer, length); }
    void Close() override { delete this; }
    bool Eof() override { return Inner()->Eof(); }
    int32_t Tell() override { return Inner()->Tell(); }
    int32_t Seek(int32_t offset, int32_t origin) override { return Inner()->Seek(offset, origin); }
    int32_t Size() override { return Inner()->Size(); }
    bool Flush() override { return Inner()->Flush(); }
    DateTime GetModificationTime() override { return Inner()->GetModificationTime(); }

protected:
    ~ForwardingFile() override = default;
    CKest::IFile* Inner() const { return m_inner.Get(); }

private:
    ScopedFile m_inner;
};
