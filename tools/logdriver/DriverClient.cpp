// "client" command: a client socket over the logging protocol, polled every 100 ms after the
// connection manager's tick.
//   client <host> <port> <tls 0|1> [--run MS] [--records N] [--send-early] [--until-end]
// Prints state changes, every batch handed to the owner and the Update answers that ended a
// live connection.
#include "tools/logdriver/DriverCommands.h"
#include "tools/logdriver/DriverOutput.h"

#include "framework/core/Strings.h"
#include "net/ClientSocket.h"
#include "net/ConnectionManager.h"
#include "net/LoggingMessages.h"
#include "net/LoggingProtocol.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

// Runs one client connection over the logging protocol and reports what happens to it as output
// events. DriverSocket is both the socket and its own message receiver, so received batches come
// back to OnMessages and are printed. RunClient drives it from a single loop: pump the network,
// update the socket, report a changed state, then send whatever is due. The network has to be
// initialised before the socket exists and shut down after it is gone.
class DriverSocket : public ClientSocket, public IClientInterface {
public:
    DriverSocket() : ClientSocket(&GetLoggingServerMessageProtocol()) {}

    IClientInterface* GetClientInterface() override { return this; }
    void OnMessages(uint32_t protocolId, const MessageBatch& batch) override
    {
        // Builds a list of [type, length] pairs, such as "[1, 20], [2, 8]" for two messages.
        std::string types;
        for (const std::shared_ptr<CKest::Message>& message : batch) {
            types += FormatString("%s[%d, %d]", types.empty() ? "" : ", ", static_cast<int>(message->GetType()),
                                  static_cast<int>(message->GetLength()));
        }
        Emit("batch", FormatString("\"protocol\": %u, \"messages\": [%s]", protocolId, types.c_str()));
    }
};

ClientActionLog MakeRecord(int index)
{
    ClientActionLog record;
    record.userId = 42;
    // The number tells records apart; snprintf cuts the text to fit the field.
    snprintf(record.text, sizeof(record.text), "record %d", index);
    record.loggedAt = 1;
    return record;
}

}  // namespace

int RunClient(const std::vector<std::string>& args)
{
    if (args.size() < 3) {
        return 3;
    }
    std::string host = args[0];
    int port = atoi(args[1].c_str());
    bool tls = args[2] == "1";
    int64_t runMs = 5000;
    int records = 0;
    bool sendEarly = false;
    bool untilEnd = false;
    // Unknown options are skipped, and so is "--run" or "--records" when no value follows it.
    for (size_t i = 3; i < args.size(); ++i) {
        if (args[i] == "--run" && i + 1 < args.size()) {
            runMs = atoll(args[++i].c_str());
        } else if (args[i] == "--records" && i + 1 < args.size()) {
            records = atoi(args[++i].c_str());
        } else if (args[i] == "--send-early") {
            sendEarly = true;
        } else if (args[i] == "--until-end") {
            untilEnd = true;
        }
    }
    InitNetwork();
    {
        // The scope destroys the socket before ShutdownNetwork runs.
        DriverSocket socket;
        socket.Connect(host.c_str(), port, tls, 0, 0);
        // Differs from the socket's states, so that the first pass reports one too.
        int lastState = -1;
        bool sent = false;
        while (ElapsedMs() < runMs) {
            PumpNetwork();
            bool noConnection = socket.Update();
            int state = socket.GetState();
            if (state != lastState) {
                Emit("state", FormatString("\"state\": %d, \"no_connection\": %s", state,
                                           noConnection ? "true" : "false"));
                lastState = state;
            }
            // Repeats on each pass while the socket is connecting, so record 0 can be sent several
            // times.
            if (sendEarly && state == ClientSocket::kConnecting) {
                socket.Send(MakeRecord(0));
            }
            if (!sent && state == ClientSocket::kAccepted) {
                // Set once, so the records go out a single time although the accepted state lasts
                // over many passes.
                sent = true;
                for (int index = 1; index <= records; ++index) {
                    socket.Send(MakeRecord(index));
                }
            }
            // A socket that is still connecting may have no connection yet, so that state does not
            // count as the end.
            if (untilEnd && noConnection && state != ClientSocket::kConnecting) {
                break;
            }
            Sleep(100);
        }
        socket.Disconnect();
        // Gives closing connections up to 20 passes of 20 ms, about 400 ms, to drain before the
        // shutdown.
        for (int tick = 0; tick < 20 && g_connectionManager->HasDrainingConnections(); ++tick) {
            PumpNetwork();
            Sleep(20);
        }
        Emit("end", FormatString("\"state\": %d", socket.GetState()));
    }
    ShutdownNetwork();
    return 0;
}
