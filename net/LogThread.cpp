// The logging thread and its launcher-side handle.
#include "net/LogThread.h"

#include "framework/core/ClientEnvironment.h"
#include "framework/core/Strings.h"
#include "net/ConnectionManager.h"

#include <windows.h>

#include <cstring>

namespace CKest {

namespace {

constexpr int32_t kMaximumRetries = 5;
constexpr int32_t kRetryIntervalSeconds = 6;
constexpr DWORD kTickMilliseconds = 100;
constexpr DWORD kDrainPollMilliseconds = 5;
constexpr int32_t kJoinMilliseconds = 5000;
// Past the drain limit, within the join limit.
const TimeSpan kCloseGrace = TimeSpan::FromParts(0, 0, 1, 0);
// Records are handed to the connection while less than this is still unsent.
constexpr size_t kSendBacklog = 65536;
// Records taken per wake-up of the loop, so that a burst costs one network pump per batch.
constexpr size_t kRecordsPerPump = 128;

void CopyCut(char* target, size_t capacity, const std::string& source)
{
    // One byte is kept for the terminator, so a 101-byte field takes at most 100 characters; the
    // zero fill keeps stale memory out of the record.
    size_t length = source.size() < capacity - 1 ? source.size() : capacity - 1;
    memcpy(target, source.data(), length);
    memset(target + length, 0, capacity - length);
}

bool Before(const DateTime& deadline)
{
    return DateTime::IsLater(deadline, DateTime::Now());
}

}  // namespace

LogThread::LogThreadInternal::LogThreadInternal(ThreadMessageQueue<Record>* queue, const std::string& host,
                                                int32_t port)
    : Thread<Record>(queue), m_host(host), m_port(port)
{
}

LogThread::LogThreadInternal::~LogThreadInternal() = default;

void LogThread::LogThreadInternal::Run()
{
    InitNetwork();
    {
        ClientLogPing ping(kMaximumRetries, kRetryIntervalSeconds, m_host, m_port);
        ping.Connect();
        bool quit = false;
        while (ping.GetState() != ClientLogPing::kFinished && !quit) {
            if (m_quitRequested.load()) {
                quit = true;
                break;
            }
            if (ping.GetState() == ClientLogPing::kConnected) {
                Record record;
                int answer = m_queue->Pop(kTickMilliseconds, record);
                if (answer == kQueueQuit) {
                    quit = true;
                    break;
                }
                if (answer == kQueueItem) {
                    ping.SendLog(record);
                    SendQueued(ping, kRecordsPerPump - 1);
                }
            } else if (m_queue->WaitQuit(kTickMilliseconds)) {
                quit = true;
                break;
            }
            PumpNetwork();
            ping.Update();
        }
        DateTime deadline = DateTime::Add(DateTime::Now(), ConnectionManager::kDrainLimit);
        if (quit) {
            Drain(ping, deadline);
        }
        Close(ping, deadline);
    }
    ShutdownNetwork();
}

void LogThread::LogThreadInternal::Drain(ClientLogPing& ping, const DateTime& deadline)
{
    while (ping.GetState() != ClientLogPing::kFinished && ping.IsAttemptLive() && Before(deadline)) {
        if (ping.GetState() == ClientLogPing::kConnected && !SendQueued(ping, kRecordsPerPump) &&
            ping.PendingSendBytes() == 0) {
            break;
        }
        PumpNetwork();
        ping.Update();
        Sleep(kDrainPollMilliseconds);
    }
}

void LogThread::LogThreadInternal::Close(ClientLogPing& ping, const DateTime& deadline)
{
    // Close notify, the sending side, then the peer's close, for what is left of the limit; a
    // close notify not yet handed to the socket by then gets a short grace of its own.
    ping.Disconnect();
    DateTime graceEnd = DateTime::Add(deadline, kCloseGrace);
    while (g_connectionManager->HasDrainingConnections() &&
           (Before(deadline) || (g_connectionManager->HasUnsentCloses() && Before(graceEnd)))) {
        PumpNetwork();
        Sleep(kDrainPollMilliseconds);
    }
}

bool LogThread::LogThreadInternal::SendQueued(ClientLogPing& ping, size_t maximum)
{
    size_t taken = 0;
    Record record;
    // Pop comes last in the condition: once the batch or backlog limit is reached, no record is
    // removed that would then not be sent.
    while (taken < maximum && ping.PendingSendBytes() < kSendBacklog && m_queue->Pop(0, record) == kQueueItem) {
        ping.SendLog(record);
        ++taken;
    }
    return taken > 0;
}

LogThread::LogThread(const std::string& host, int32_t port)
    : m_thread(nullptr), m_userId(0), m_uniqueId(), m_sequence(1), m_queue(new ThreadMessageQueue<Record>()),
      m_stopped(false), m_joined(false)
{
    // m_thread is declared before m_queue and so initialised first; the thread object is therefore
    // made here, when the queue exists.
    m_thread = new LogThreadInternal(m_queue, host, port);
    g_threadManager.StartThread(m_thread);
    m_userId = ReadUserNumber();
    GUID id = ReadUniqueId();
    static_assert(sizeof(GUID) == sizeof(u128), "unique id is sixteen bytes");
    memcpy(&m_uniqueId, &id, sizeof(id));
}

LogThread::~LogThread()
{
    Stop();
}

bool LogThread::Stop()
{
    if (m_stopped) {
        return m_joined;
    }
    m_stopped = true;
    // The flag goes up before the signal, so a thread woken from its wait on the queue already
    // sees it. A second Stop returns the first one's result.
    m_thread->RequestQuit();
    m_queue->SignalQuit(1);
    if (!g_threadManager.WaitThread(m_thread, kJoinMilliseconds)) {
        // The thread may still use its object and the queue: both stay.
        return false;
    }
    delete m_thread;
    m_thread = nullptr;
    delete m_queue;
    m_queue = nullptr;
    m_joined = true;
    return true;
}

void LogThread::Log(const std::string& text, const std::string& detail, const DateTime& eventTime)
{
    // Counted even when the record is dropped below, so a gap in the "B1: ", "B2: " prefixes shows
    // a lost record.
    int32_t sequence = m_sequence++;
    if (m_thread == nullptr || m_thread->IsFinished()) {
        return;
    }
    Record record;
    CopyCut(record.text, sizeof(record.text), FormatString("B%d: ", sequence) + text);
    CopyCut(record.detail, sizeof(record.detail), detail);
    record.userId = m_userId;
    record.uniqueId = m_uniqueId;
    record.loggedAt = DateTime::Now().ToFileTime();
    record.eventTime = eventTime.IsValid() ? eventTime.ToFileTime() : 0;
    m_thread->Post(record);
}

}  // namespace CKest
