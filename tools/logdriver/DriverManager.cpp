// "manager" command: a script of connection-manager calls, one per argument group:
//   connect <host> <port> <tls 0|1> <port rule> <port argument>   (prints the id)
//   tick <ms>          ticks every 10 ms for that long (prints owner events as they come, and
//                      each connect call the throttle let through with its gap to the last)
//   send <id> <hex>    close <id>    exists <id>    open <id>    compress <id>
//   recv <id>          prints every whole message now buffered (type, length)
//   lookup <host>      a socket stream's Connect alone (prints its result)
//   listen <address> <port>   a listener (port 0: one the system picks; prints the listener id
//                      and the port); each connection it accepts prints "accepted" with its id
//   unlisten <listener id>    shuts the listener down
#include "tools/logdriver/DriverCommands.h"
#include "tools/logdriver/DriverOutput.h"

#include "framework/core/Strings.h"
#include "net/ConnectThrottle.h"
#include "net/ConnectionManager.h"
#include "net/SocketStream.h"

#include <windows.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {

// Runs a script of connection-manager calls taken from the argument list and prints each outcome
// as a JSON line. RunManager walks the arguments with one index that the commands share, each
// taking its own operands, so groups need no separators. A connect command makes a RecordingOwner,
// whose callbacks print that owner's number. The tick command drives the manager, and after each
// tick ReportIssuedConnect compares the global LastConnectTime with the value it last printed.
// InitNetwork comes before the first manager call, and both ways out go through ShutdownNetwork.
class RecordingOwner : public CKest::SocketCallback {
public:
    explicit RecordingOwner(int index) : m_index(index) {}
    void OnConnected() override { Emit("connected", FormatString("\"owner\": %d", m_index)); }
    void OnConnectFailed() override { Emit("connect_failed", FormatString("\"owner\": %d", m_index)); }
    void OnDisconnected() override { Emit("disconnected", FormatString("\"owner\": %d", m_index)); }

private:
    int m_index;
};

// The throttle's clock: the gap in milliseconds between the last two connect calls (-1 for the first).
void ReportIssuedConnect()
{
    // Static, so the last printed time lasts from one tick command to the next. An equal time
    // means there is nothing new to print.
    static DateTime reported;
    if (!LastConnectTime.IsValid() || (reported.IsValid() && reported.ToFileTime() == LastConnectTime.ToFileTime())) {
        return;
    }
    // The division leaves whole milliseconds: times 250.9 ms apart print 250.
    long long gap = reported.IsValid()
                        ? DateTime::Difference(LastConnectTime, reported).Ticks() / TimeSpan::kTicksPerMillisecond
                        : -1;
    // Replaced only after the gap is worked out, which needs the older time.
    reported = LastConnectTime;
    Emit("connect_issued", FormatString("\"gap_ms\": %lld", gap));
}

// Takes two digits at a time, so "0aff" gives 0x0a and 0xff. An odd last digit is dropped ("0af"
// gives just 0x0a), and a pair such as "zz" becomes 0.
std::vector<uint8_t> FromHex(const std::string& text)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
    }
    return out;
}

const char* Bool(bool value)
{
    return value ? "true" : "false";
}

}  // namespace

int RunManager(const std::vector<std::string>& args)
{
    InitNetwork();
    std::vector<std::unique_ptr<RecordingOwner>> owners;
    std::map<int, std::shared_ptr<ListenSocket>> listeners;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& command = args[i];
        auto next = [&]() -> std::string { return i + 1 < args.size() ? args[++i] : std::string(); };
        if (command == "connect") {
            std::string host = next();
            int port = atoi(next().c_str());
            bool tls = next() == "1";
            int rule = atoi(next().c_str());
            int argument = atoi(next().c_str());
            owners.emplace_back(new RecordingOwner(static_cast<int>(owners.size()) + 1));
            int id = g_connectionManager->Connect(host.c_str(), port, tls, rule, argument, owners.back().get());
            Emit("connect", FormatString("\"owner\": %zu, \"id\": %d", owners.size(), id));
        } else if (command == "tick") {
            int64_t until = ElapsedMs() + atoll(next().c_str());
            while (ElapsedMs() < until) {
                ErrorCode result = g_connectionManager->Tick();
                if (result.IsFailure()) {
                    Emit("tick_failed", ErrorJson(result));
                }
                ReportIssuedConnect();
                Sleep(10);
            }
        } else if (command == "send") {
            int id = atoi(next().c_str());
            std::vector<uint8_t> bytes = FromHex(next());
            std::shared_ptr<CKest::Message> message = CKest::Message::FromBytes(bytes.data(), bytes.size());
            Emit("send", FormatString("\"id\": %d, \"ok\": %s", id,
                                      Bool(message && g_connectionManager->Send(id, *message))));
        } else if (command == "close") {
            int id = atoi(next().c_str());
            Emit("close", FormatString("\"id\": %d, \"ok\": %s", id, Bool(g_connectionManager->Close(id))));
        } else if (command == "exists") {
            int id = atoi(next().c_str());
            Emit("exists", FormatString("\"id\": %d, \"value\": %s", id, Bool(g_connectionManager->Exists(id))));
        } else if (command == "open") {
            int id = atoi(next().c_str());
            Emit("open", FormatString("\"id\": %d, \"value\": %s", id, Bool(g_connectionManager->IsOpen(id))));
        } else if (command == "compress") {
            int id = atoi(next().c_str());
            Emit("compress", FormatString("\"id\": %d, \"ok\": %s", id,
                                          Bool(g_connectionManager->EnableCompression(id))));
        } else if (command == "recv") {
            int id = atoi(next().c_str());
            std::shared_ptr<CKest::Message> message;
            int count = 0;
            while (g_connectionManager->Receive(id, message)) {
                ++count;
                Emit("message", FormatString("\"id\": %d, \"type\": %d, \"length\": %d", id,
                                             static_cast<int>(message->GetType()),
                                             static_cast<int>(message->GetLength())));
            }
            Emit("received", FormatString("\"id\": %d, \"count\": %d", id, count));
        } else if (command == "listen") {
            std::string address = next();
            int port = atoi(next().c_str());
            std::shared_ptr<ListenSocket> listener = std::make_shared<ListenSocket>(
                port, [](int32_t id) { Emit("accepted", FormatString("\"id\": %d", id)); });
            ErrorCode result = listener->Open(address.c_str());
            int id = result.IsSuccess() ? g_connectionManager->AddListener(listener) : 0;
            listeners[id] = listener;
            Emit("listen", ErrorJson(result) + FormatString(", \"listener\": %d, \"port\": %d", id,
                                                             static_cast<int>(listener->GetPort())));
        } else if (command == "unlisten") {
            int id = atoi(next().c_str());
            if (listeners.count(id) != 0) {
                listeners[id]->Shutdown();
            }
            Emit("unlisten", FormatString("\"listener\": %d", id));
        } else if (command == "lookup") {
            std::string host = next();
            CKest::SocketStream stream;
            Emit("lookup", ErrorJson(stream.Connect(host.c_str(), 443)));
        } else {
            Emit("bad_command", FormatString("\"command\": %s", JsonText(command).c_str()));
            ShutdownNetwork();
            return 3;
        }
    }
    ShutdownNetwork();
    return 0;
}
