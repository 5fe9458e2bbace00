// A host-file interface that forwards to another one and counts every write (truncations and
// creations count too), asking a gate before each whether it may go through and telling an
// observer after each that went through; a write the gate holds back is answered as done
// without reaching the file. For crash tests and the archive
// tool; owned by the engine it is given to, called under that engine's lock.
#pragma once

#include "framework/fileal/ArchiveHostFile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace CKest {

class WriteCountingFileInterface : public FileInterface {
public:
    // gate (number of the write about to happen, from 1) -> whether to perform it.
    typedef std::function<bool(int64_t)> Gate;
    // observer (number of the write just performed).
    typedef std::function<void(int64_t)> Observer;

    WriteCountingFileInterface(std::unique_ptr<FileInterface> inner, Gate gate, int64_t* counter,
                               Observer observer = nullptr)
        : m_inner(std::move(inner)), m_gate(std::move(gate)), m_observer(std::move(observer)),
          m_counter(counter)
    {
    }

    IFile* OpenRead(const std::string& path) override { return m_inner->OpenRead(path); }
    IFile* OpenReadWrite(const std::string& path) override { return m_inner->OpenReadWrite(path); }
    void Close(IFile* file) override { m_inner->Close(file); }
    int32_t Read(void* buffer, int32_t length, IFile* file) override
    {
        return m_inner->Read(buffer, length, file);
    }
    int32_t Write(const void* buffer, int32_t length, IFile* file) override
    {
        if (!Pass())
            return length;
        const int32_t written = m_inner->Write(buffer, length, file);
        Performed();
        return written;
    }
    void Seek(IFile* file, int64_t position) override { m_inner->Seek(file, position); }
    int32_t Tell(IFile* file) override { return m_inner->Tell(file); }
    int64_t Size(IFile* file) override { return m_inner->Size(file); }
    void SetLength(IFile* file, int64_t length) override
    {
        if (Pass()) {
            m_inner->SetLength(file, length);
            Performed();
        }
    }
    bool Exists(const std::string& path) override { return m_inner->Exists(path); }
    bool CreateNew(const std::string& path, const void* bytes, int32_t length) override
    {
        if (!Pass())
            return false;
        const bool created = m_inner->CreateNew(path, bytes, length);
        Performed();
        return created;
    }

private:
    bool Pass()
    {
        ++*m_counter;
        return !m_gate || m_gate(*m_counter);
    }

    void Performed()
    {
        if (m_observer)
            m_observer(*m_counter);
    }

    std::unique_ptr<FileInterface> m_inner;
    Gate m_gate;
    Observer m_observer;
    int64_t* m_counter;
};

}  // namespace CKest
