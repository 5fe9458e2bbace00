// Benchmark program (console): prints JSON lines with its figures.
//   logbench client <host> <records>           records through CKest::LogThread::Log once the
//                                              connection is accepted (port 443), then stops;
//                                              prints the Log call times on this thread
//   logbench bare <host> <port> <records>      the same records from a blocking OpenSSL client
//                                              (socket BIO, one SSL_write each)
//   logbench logfile <records>                 the time of one local log line, per line
#include "framework/core/DateTime.h"
#include "framework/core/LogFile.h"
#include "framework/fileal/FileALDirect.h"
#include "net/LogThread.h"
#include "net/LoggingMessages.h"
#include "net/TlsContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Waits for the fixture to accept the logging connection before the timed part.
constexpr DWORD kAcceptWaitMs = 1500;

// Returns seconds on the performance counter, so only differences between two calls mean anything.
double Now()
{
    // The counter's frequency is fixed while the system runs, so it is asked for once and kept.
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return value;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Sorts the caller's vector in place and needs at least one sample, because the last element is
// read as the maximum.
void PrintTimes(const char* what, std::vector<double>& micros, double totalSeconds)
{
    std::sort(micros.begin(), micros.end());
    size_t count = micros.size();
    // With 200 samples the median is element 100, the 99th percentile element 198 and the maximum
    // element 199.
    printf("{\"what\": \"%s\", \"count\": %zu, \"seconds\": %.6f, \"median_us\": %.3f, \"p99_us\": %.3f, "
           "\"max_us\": %.3f}\n",
           what, count, totalSeconds, micros[count / 2], micros[count * 99 / 100], micros[count - 1]);
    fflush(stdout);
}

int RunClient(const char* host, int records)
{
    CKest::LogThread thread(host, 8025);
    Sleep(kAcceptWaitMs);
    std::vector<double> micros;
    // Reserved up front so that growing the vector does not disturb the timed loop.
    micros.reserve(static_cast<size_t>(records));
    std::string detail(200, 'd');
    double begin = Now();
    for (int index = 0; index < records; ++index) {
        double before = Now();
        thread.Log("benchmark record", detail, DateTime());
        // The clock is read before the value is stored, so storing counts towards the total time
        // but not towards the single call.
        micros.push_back((Now() - before) * 1e6);
    }
    // The total is computed before PrintTimes starts, which keeps sorting and printing out of it.
    PrintTimes("log_call", micros, Now() - begin);
    // Stopping is timed apart from the calls, because the call times cover only what Log costs
    // this thread.
    double stopBegin = Now();
    bool joined = thread.Stop();
    printf("{\"what\": \"stop\", \"seconds\": %.3f, \"joined\": %s}\n", Now() - stopBegin, joined ? "true" : "false");
    return 0;
}

int RunBare(const char* host, int port, int records)
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in peer = {};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<u_short>(port));
    peer.sin_addr.s_addr = inet_addr(host);
    if (connect(sock, reinterpret_cast<sockaddr*>(&peer), sizeof(peer)) != 0) {
        printf("{\"what\": \"bare\", \"error\": \"connect %d\"}\n", WSAGetLastError());
        return 1;
    }
    SSL_CTX* context = CreateClientTlsContext();
    SSL* ssl = SSL_new(context);
    SSL_set1_host(ssl, host);
    BIO* bio = BIO_new_socket(static_cast<int>(sock), BIO_NOCLOSE);
    SSL_set_bio(ssl, bio, bio);
    if (SSL_connect(ssl) != 1) {
        printf("{\"what\": \"bare\", \"error\": \"handshake\"}\n");
        return 1;
    }
    ClientActionLog record;
    record.userId = 1;
    strcpy(record.text, "B1: benchmark record");
    memset(record.detail, 'd', 200);
    double begin = Now();
    for (int index = 0; index < records; ++index) {
        if (SSL_write(ssl, &record, sizeof(record)) <= 0) {
            printf("{\"what\": \"bare\", \"error\": \"write\"}\n");
            return 1;
        }
    }
    printf("{\"what\": \"bare\", \"count\": %d, \"seconds\": %.6f}\n", records, Now() - begin);
    fflush(stdout);
    // An orderly end: the close notify, the sending side, then whatever the server still sends
    // (its session tickets, never read here) up to its close. Closing with unread bytes would
    // reset the connection and cost the server the last records it had not read yet.
    SSL_shutdown(ssl);
    shutdown(sock, SD_SEND);
    char discard[4096];
    while (recv(sock, discard, sizeof(discard), 0) > 0) {
    }
    SSL_free(ssl);
    closesocket(sock);
    WSACleanup();
    return 0;
}

int RunLogFile(int records)
{
    CreateFileALDirect();
    std::vector<double> micros;
    {
        // The enclosing scope destroys the log before DestroyFileALDirect takes the file system
        // away.
        LogFile log;
        if (!log.Open("logbench.log", false)) {
            printf("{\"what\": \"logfile\", \"error\": \"open\"}\n");
            return 1;
        }
        std::string detail(200, 'd');
        double begin = Now();
        for (int index = 0; index < records; ++index) {
            double before = Now();
            // Joining the message string falls inside the timed part, so each figure includes it.
            log.Log(LogFile::kLevelInformation, "bootstrap", "benchmark record " + detail);
            micros.push_back((Now() - before) * 1e6);
        }
        PrintTimes("logfile_line", micros, Now() - begin);
    }
    DestroyFileALDirect();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string command = argc > 1 ? argv[1] : "";
    // argc includes the program name and the command, so two operands make 4. Any other number
    // falls through to exit code 3.
    if (command == "client" && argc == 4) {
        return RunClient(argv[2], atoi(argv[3]));
    }
    if (command == "bare" && argc == 5) {
        return RunBare(argv[2], atoi(argv[3]), atoi(argv[4]));
    }
    if (command == "logfile" && argc == 3) {
        return RunLogFile(atoi(argv[2]));
    }
    return 3;
}
