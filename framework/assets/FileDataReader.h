// A byte source over a local file opened through the plain-directory file system.
#pragma once

#include "framework/assets/DataReader.h"
#include "framework/fileal/FileAL.h"

namespace CKest {

class FileDataReader : public DataReader {
public:
    FileDataReader() = default;
    ~FileDataReader() override;

    // name is a path; system and rangeStart are ignored. size is the file's size.
    bool Open(const std::string& name, int32_t& size, bool system, int32_t rangeStart) override;
    bool Read(void* buffer, int32_t length, int32_t& read) override;
    void Close() override;

private:
    ScopedFile m_file;
};

}  // namespace CKest
