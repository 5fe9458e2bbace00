// What the connection manager tells a connection's owner; called inside the manager's tick
// (or inside Close) on the logging thread.
#pragma once

namespace CKest {

class SocketCallback {
public:
    virtual ~SocketCallback() = default;
    // The stream is open.
    virtual void OnConnected() = 0;
    // The connection ended before it was open.
    virtual void OnConnectFailed() = 0;
    // An open connection ended.
    virtual void OnDisconnected() = 0;

protected:
    SocketCallback() = default;
};

}  // namespace CKest
