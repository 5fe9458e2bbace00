// A byte source over one download request to the asset host through g_assetInternet. A
// request from byte N > 0 is taken only as a 206 whose Content-Range begins at N, or as a 200
// carrying the whole file; GetBodyStart tells which. Bodies from kReadAheadFrom bytes on are
// received by a read-ahead thread, started by the first Read, while the caller decodes; Close
// stops it with the request. A request opened only for its length starts no thread.
#pragma once

#include "framework/assets/DataReader.h"
#include "framework/assets/ReadAhead.h"

#include <memory>

#include <windows.h>
#include <winhttp.h>

namespace CKest {

class InternetDataReader : public DataReader {
public:
    // Whole files must announce at least a stream header and at most INT32_MAX bytes.
    static constexpr int64_t kMinFileLength = 13;
    static constexpr int64_t kReadAheadFrom = 0x40000;

    InternetDataReader() = default;
    ~InternetDataReader() override;

    // name is a digest name; size is the length of the body that follows.
    bool Open(const std::string& name, int32_t& size, bool system, int32_t rangeStart) override;
    bool Read(void* buffer, int32_t length, int32_t& read) override;
    void Close() override;
    bool IsRemote() override;
    // The file offset at which the body begins: the range start for a 206, else 0.
    int32_t GetBodyStart() const { return m_bodyStart; }

private:
    bool AcceptResponse(int32_t rangeStart, int64_t& bodyLength);
    void StartReadAhead();

    HINTERNET m_request = nullptr;
    bool m_readAheadWanted = false;
    std::unique_ptr<ReadAhead> m_readAhead;
    int32_t m_bodyStart = 0;
};

CKest::DataReader* CreateInternetDataReader();

}  // namespace CKest
