// "stream" command: one socket or TLS stream in a select loop of its own, every 20 ms.
//   stream plain|tls <host> <port> [--write HEX] [--write-before-open HEX] [--compress]
//          [--shutdown-after MS] [--run MS] [--no-read] [--second-connect]
// Prints the Connect result, every distinct tick result, state changes, the bytes read, the
// unsent bytes and refused writes.
#include "tools/logdriver/DriverCommands.h"
#include "tools/logdriver/DriverOutput.h"

#include "framework/core/Strings.h"
#include "net/SSLStream.h"
#include "net/SocketStream.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Takes one plain or TLS stream from connect to close and prints what happens on the way.
// RunStream reads the options, starts Winsock and connects, then repeats a round: poll the socket
// with select, pass the sets to Tick, and act on the state Tick reports. Compression, the --write
// bytes and the shutdown are one-time steps that wait for the open state, while reading is
// repeated in each open round. ErrorJson gives results the same form here and in the manager
// command.
std::string Hex(const uint8_t* data, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        // High half first, so 0xa7 gives "a7".
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// Reads pairs from the left: "48656" gives 0x48 and 0x65, and the single digit left over is
// ignored.
std::vector<uint8_t> FromHex(const std::string& text)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
    }
    return out;
}

}  // namespace

// Returns two fields without braces, ready for Emit. Both keys are present on success too, with an
// empty error text.
std::string ErrorJson(const ErrorCode& code)
{
    return FormatString("\"ok\": %s, \"error\": %s", code.IsSuccess() ? "true" : "false",
                        JsonText(code.IsSuccess() ? std::string() : code.ToString()).c_str());
}

int RunStream(const std::vector<std::string>& args)
{
    if (args.size() < 3) {
        return 3;
    }
    bool tls = args[0] == "tls";
    std::string host = args[1];
    int port = atoi(args[2].c_str());
    std::vector<uint8_t> toWrite;
    std::vector<uint8_t> earlyWrite;
    bool compress = false;
    bool read = true;
    bool secondConnect = false;
    // -1 means no shutdown was asked for; 0 is a real value and shuts down in the round that first
    // sees the open state.
    int64_t shutdownAfter = -1;
    int64_t runMs = 5000;
    // An unknown option, or a value option with nothing after it, matches no branch and is
    // skipped.
    for (size_t i = 3; i < args.size(); ++i) {
        if (args[i] == "--write" && i + 1 < args.size()) {
            toWrite = FromHex(args[++i]);
        } else if (args[i] == "--write-before-open" && i + 1 < args.size()) {
            earlyWrite = FromHex(args[++i]);
        } else if (args[i] == "--compress") {
            compress = true;
        } else if (args[i] == "--no-read") {
            read = false;
        } else if (args[i] == "--second-connect") {
            secondConnect = true;
        } else if (args[i] == "--shutdown-after" && i + 1 < args.size()) {
            shutdownAfter = atoll(args[++i].c_str());
        } else if (args[i] == "--run" && i + 1 < args.size()) {
            runMs = atoll(args[++i].c_str());
        }
    }
    WSADATA data;
    WSAStartup(MAKEWORD(1, 1), &data);
    std::unique_ptr<CKest::NetStream> stream;
    if (tls) {
        stream.reset(new CKest::SSLStream());
    } else {
        stream.reset(new CKest::SocketStream());
    }
    Emit("connect", ErrorJson(stream->Connect(host.c_str(), port)));
    if (secondConnect) {
        Emit("second_connect", ErrorJson(stream->Connect(host.c_str(), port)));
    }
    if (!earlyWrite.empty()) {
        Emit("write_before_open", FormatString("\"accepted\": %s",
                                               stream->Write(earlyWrite.data(), earlyWrite.size()) ? "true" : "false"));
    }
    int lastState = -1;
    std::string lastError;
    // Stays -1 until the open state is first seen, then holds that time. It also tells a stream
    // that never opened from one that opened and closed.
    int64_t openedAt = -1;
    bool wrote = false;
    bool shut = false;
    size_t totalRead = 0;
    size_t refused = 0;
    std::string received;
    uint8_t buffer[4096];
    // The clock runs from program start, so the time spent in Connect counts too: if that took 700
    // ms, a limit of 5000 leaves about 4300 for the loop.
    while (ElapsedMs() < runMs) {
        SOCKET socket = stream->GetSocket();
        fd_set readSet, writeSet, exceptSet;
        // Cleared even without a socket, because Tick is given the sets either way. The select is
        // then skipped, as Winsock reports an error for three empty sets.
        FD_ZERO(&readSet);
        FD_ZERO(&writeSet);
        FD_ZERO(&exceptSet);
        if (socket != INVALID_SOCKET) {
            FD_SET(socket, &readSet);
            FD_SET(socket, &writeSet);
            FD_SET(socket, &exceptSet);
            // A zero time-out makes select a mere poll; the waiting is done by the Sleep at the
            // end of the round.
            timeval zero = {0, 0};
            select(0, &readSet, &writeSet, &exceptSet, &zero);
        }
        CKest::NetStreamState state = CKest::kStreamInProgress;
        ErrorCode result = stream->Tick(readSet, writeSet, exceptSet, state);
        std::string error = result.IsSuccess() ? std::string() : result.ToString();
        // The text is empty on success, so successful ticks print nothing at first, but a success
        // after a failure does print.
        if (error != lastError) {
            Emit("tick", ErrorJson(result));
            lastError = error;
        }
        if (state != lastState) {
            Emit("state", FormatString("\"state\": %d", static_cast<int>(state)));
            lastState = state;
        }
        if (state == CKest::kStreamOpen && openedAt < 0) {
            openedAt = ElapsedMs();
            // Comes before the write below, so the setting is made before the --write bytes are
            // offered.
            if (compress) {
                stream->SetCompression(true);
            }
        }
        if (state == CKest::kStreamOpen && !wrote && !toWrite.empty()) {
            // Set whatever Write returns, so refused bytes are not offered again.
            wrote = true;
            Emit("write", FormatString("\"accepted\": %s",
                                       stream->Write(toWrite.data(), toWrite.size()) ? "true" : "false"));
        }
        if (state == CKest::kStreamOpen && read) {
            size_t count = stream->Read(buffer, sizeof(buffer));
            while (count > 0) {
                totalRead += count;
                // The size is tested before adding, so the last piece may overshoot: 8190 digits
                // plus a full buffer's 8192 make 16382. totalRead goes on counting after the text
                // stops growing.
                if (received.size() < 8192) {
                    received += Hex(buffer, count);
                }
                count = stream->Read(buffer, sizeof(buffer));
            }
        } else if (state != CKest::kStreamOpen && openedAt < 0 && stream->Read(buffer, sizeof(buffer)) > 0) {
            // Reached only while the stream has never been open; these bytes are not added to
            // totalRead.
            Emit("early_read", "");
        }
        if (!read && state == CKest::kStreamOpen) {
            // A peer that sends without reading: offer more until the stream refuses.
            static const uint8_t filler[4096] = {};
            // At most 256 * 4096 bytes (1 MiB) a round, so a stream that keeps accepting cannot
            // hold up the loop. A round adds at most one refusal.
            for (int attempt = 0; attempt < 256; ++attempt) {
                if (!stream->Write(filler, sizeof(filler))) {
                    ++refused;
                    break;
                }
            }
        }
        // Counted from the opening, not from program start: opened at 400 with 1000 asked for, the
        // shutdown comes in the first round at 1400 or later.
        if (shutdownAfter >= 0 && openedAt >= 0 && !shut && ElapsedMs() - openedAt >= shutdownAfter) {
            shut = true;
            Emit("shutdown", FormatString("\"ok\": %s", stream->Shutdown() ? "true" : "false"));
        }
        // A closed state alone does not end the loop. The stream must have been open, the tick
        // must have failed, or more than 3000 ms must have passed since program start.
        if (state == CKest::kStreamClosed && (openedAt >= 0 || result.IsFailure() || ElapsedMs() > 3000)) {
            break;
        }
        Sleep(20);
    }
    // The data goes in whole: formatted texts have a length limit.
    Emit("end", FormatString("\"read\": %zu, \"pending\": %zu, \"refused_writes\": %zu, \"data\": ", totalRead,
                             stream->PendingSendBytes(), refused) +
                    JsonText(received));
    // Destroyed before WSACleanup, while Winsock can still serve the stream's clean-up.
    stream.reset();
    WSACleanup();
    return 0;
}
