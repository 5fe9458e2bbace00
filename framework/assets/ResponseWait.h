// Sending a WinHTTP request and waiting for its response headers so that a cancel ends the
// wait whatever the server does: the send and the wait run on a pool thread while the caller
// asks its progress callback every 100 ms whether to go on.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <cstdint>
#include <string>

namespace CKest {

class AssetManagerProgressCallback;

enum class ResponseWait { Received, Failed, Abandoned };

// Sends request with the extra headers (may be empty) and the body (copied; null for none)
// and waits for the response headers. Received: the headers are there. Failed: the send or
// the wait failed with error; the request is still the caller's. Abandoned: the callback said
// stop first; the request now belongs to the pool thread, which closes it once WinHTTP lets it
// go, and error is ERROR_WINHTTP_OPERATION_CANCELLED. A null callback never stops.
ResponseWait SendAndWaitForResponse(HINTERNET request, const std::wstring& headers, const void* body,
                                    int32_t length, AssetManagerProgressCallback* callback, DWORD& error);

}  // namespace CKest
