// The launcher's handle on the logging client: it starts the logging thread, which runs the
// whole network stack, and queues event records from the caller's thread (never blocking for
// the network). Constructed and destroyed on the launcher's main thread.
#pragma once

#include "framework/core/DateTime.h"
#include "framework/core/Thread.h"
#include "net/ClientLogPing.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace CKest {

class LogThread {
public:
    using Record = ClientLogPing::LogMessage;

    class LogThreadInternal : public Thread<Record> {
    public:
        LogThreadInternal(ThreadMessageQueue<Record>* queue, const std::string& host, int32_t port);
        void Run() override;
        ~LogThreadInternal() override;
        std::string GetName() override { return "LogThread"; }
        // Any thread: makes the loop stop taking records one by one and drain within the limit,
        // however many are queued.
        void RequestQuit() { m_quitRequested.store(true); }

    private:
        // After a quit: lets a live attempt finish and every queued record and byte leave
        // before the deadline.
        void Drain(ClientLogPing& ping, const DateTime& deadline);
        // Every end: disconnects and lets an open connection close in order (close notify,
        // then the peer's close) by the deadline.
        void Close(ClientLogPing& ping, const DateTime& deadline);
        // Hands queued records to the connection while little is unsent; true when it took any.
        bool SendQueued(ClientLogPing& ping, size_t maximum);

        std::string m_host;
        int32_t m_port;
        std::atomic<bool> m_quitRequested{false};
    };

    LogThread(const std::string& host, int32_t port);
    // Quit and join (5000 ms); after a join that timed out the thread and queue stay.
    ~LogThread();
    LogThread(const LogThread&) = delete;
    LogThread& operator=(const LogThread&) = delete;

    void Log(const std::string& text, const std::string& detail, const DateTime& eventTime);

    // Quit and join, once; false when the join timed out and the thread still runs. The
    // destructor does nothing more after it.
    bool Stop();

private:
    LogThreadInternal* m_thread;
    uint32_t m_userId;
    u128 m_uniqueId;
    int32_t m_sequence;
    ThreadMessageQueue<Record>* m_queue;
    bool m_stopped;
    bool m_joined;
};

}  // namespace CKest
