// The header wait on a pool thread. The caller and the pool thread share one record; the side
// that settles it first decides who owns the request: the pool thread when the caller gave up,
// else the caller. The record goes with the last of the two.
#include "framework/assets/ResponseWait.h"

#include "framework/assets/AssetManagerProgressCallback.h"
#include "framework/core/ScopedHandle.h"

#include <atomic>
#include <vector>

namespace CKest {

namespace {

constexpr DWORD kPollMs = 100;

struct PendingSend {
    HINTERNET request = nullptr;
    std::wstring headers;
    std::vector<uint8_t> body;
    ScopedHandle done;
    std::atomic<int32_t> owners{2};
    std::atomic<bool> settled{false};
    bool received = false;
    DWORD error = 0;
};

void Release(PendingSend* pending)
{
    if (--pending->owners == 0) {
        delete pending;
    }
}

void Send(PendingSend& pending)
{
    const DWORD length = DWORD(pending.body.size());
    pending.received =
        WinHttpSendRequest(pending.request,
                           pending.headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : pending.headers.c_str(),
                           pending.headers.empty() ? 0 : DWORD(-1L),
                           length != 0 ? pending.body.data() : WINHTTP_NO_REQUEST_DATA, length, length, 0) &&
        WinHttpReceiveResponse(pending.request, nullptr);
    pending.error = pending.received ? 0 : GetLastError();
}

DWORD WINAPI SendOnPool(void* argument)
{
    PendingSend* pending = static_cast<PendingSend*>(argument);
    Send(*pending);
    if (pending->settled.exchange(true)) {
        WinHttpCloseHandle(pending->request);
    }
    SetEvent(pending->done.Get());
    Release(pending);
    return 0;
}

}  // namespace

ResponseWait SendAndWaitForResponse(HINTERNET request, const std::wstring& headers, const void* body,
                                    int32_t length, AssetManagerProgressCallback* callback, DWORD& error)
{
    PendingSend* pending = new PendingSend;
    pending->request = request;
    pending->headers = headers;
    if (body != nullptr && length > 0) {
        const uint8_t* bytes = static_cast<const uint8_t*>(body);
        pending->body.assign(bytes, bytes + length);
    }
    pending->done.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (pending->done.Get() == nullptr || !QueueUserWorkItem(SendOnPool, pending, WT_EXECUTELONGFUNCTION)) {
        // No pool thread: the wait runs here, and only its own time-outs end it.
        pending->owners = 1;
        Send(*pending);
    } else {
        while (WaitForSingleObject(pending->done.Get(), kPollMs) != WAIT_OBJECT_0) {
            if (!CKest::ShouldContinue(callback) && !pending->settled.exchange(true)) {
                Release(pending);
                error = ERROR_WINHTTP_OPERATION_CANCELLED;
                return ResponseWait::Abandoned;
            }
        }
    }
    const bool received = pending->received;
    error = pending->error;
    Release(pending);
    return received ? ResponseWait::Received : ResponseWait::Failed;
}

}  // namespace CKest
