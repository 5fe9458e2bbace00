// The decode's output: inline for small files, through a writer thread for large ones.
#include "framework/assets/DecodedOutput.h"

#include "framework/core/ThreadBase.h"
#include "framework/core/ThreadManager.h"

namespace CKest {

// Writes and hashes decoded blocks in the order they were added, at first on the caller's thread
// and later on a writer thread fed by a bounded queue. One lock guards the queue, its byte count
// and the two end flags; m_filled wakes the writer and m_drained wakes a waiting Add. Once a
// writer runs, it alone calls WriteBlock, so the digest needs no lock but may be read only after
// Finish.
class DecodedOutputWriter : public ThreadBase {
public:
    explicit DecodedOutputWriter(DecodedOutput* output) : m_output(output) {}
    // The result is dropped because a failure reaches the caller through m_failed.
    void Run() override { m_output->DrainQueue(); }
    std::string GetName() override { return "decodedoutput"; }

private:
    DecodedOutput* m_output;
};

DecodedOutput::DecodedOutput(IFile* destination, MD5& digest) : m_destination(destination), m_digest(digest)
{
}

DecodedOutput::~DecodedOutput()
{
    StopWriter();
}

bool DecodedOutput::WriteBlock(const uint8_t* bytes, size_t length)
{
    // A short write counts as a failure, and the digest takes in a block only after it was written
    // whole.
    if (m_destination->Write(bytes, int32_t(length)) != int32_t(length)) {
        return false;
    }
    m_digest.Update(bytes, length);
    if (m_writer != nullptr) {
        m_unflushed += length;
        if (m_unflushed >= kFlushEvery) {
            m_unflushed = 0;
            return m_destination->Flush();
        }
    }
    return true;
}

void DecodedOutput::StartWriter()
{
    // Set before the thread starts, because WriteBlock reads m_writer on that thread.
    m_writer.reset(new DecodedOutputWriter(this));
    if (!g_threadManager.StartThread(m_writer.get())) {
        // Without a thread the output goes on inline, and the next Add tries again.
        m_writer.reset();
    }
}

bool DecodedOutput::Add(const uint8_t* bytes, size_t length)
{
    if (m_failed.load()) {
        return false;
    }
    m_added += length;
    // m_added already includes this block, so the one that passes 1 MiB is the first to be queued;
    // all earlier ones are already written, which keeps the order.
    if (m_writer == nullptr && m_added > kThreadedFrom) {
        StartWriter();
    }
    if (m_writer == nullptr) {
        if (!WriteBlock(bytes, length)) {
            m_failed = true;
        }
        return !m_failed.load();
    }
    std::vector<uint8_t> block(bytes, bytes + length);
    {
        SlimScopedLock lock(m_lock);
        // With 6 MiB queued, a 3 MiB block waits because 9 exceeds 8. The m_queued > 0 test admits
        // a block larger than the limit once the queue is empty; otherwise it would wait forever.
        while (!m_failed.load() && m_queued > 0 && m_queued + length > kMaxQueued) {
            lock.Wait(m_drained, INFINITE);
        }
        if (m_failed.load()) {
            return false;
        }
        m_blocks.push_back(std::move(block));
        m_queued += length;
    }
    WakeConditionVariable(&m_filled);
    return true;
}

bool DecodedOutput::DrainQueue()
{
    while (true) {
        std::vector<uint8_t> block;
        {
            SlimScopedLock lock(m_lock);
            while (!m_stopping && !m_closing && m_blocks.empty()) {
                lock.Wait(m_filled, INFINITE);
            }
            // Stopping leaves at once and abandons queued blocks; closing leaves only when the
            // queue is empty.
            if (m_stopping || m_blocks.empty()) {
                return true;
            }
            // Taking the block out lets the slow write run without the lock, so Add can queue
            // meanwhile.
            block.swap(m_blocks.front());
            m_blocks.pop_front();
            m_queued -= block.size();
        }
        WakeConditionVariable(&m_drained);
        if (!WriteBlock(block.data(), block.size())) {
            {
                SlimScopedLock lock(m_lock);
                // Set under the lock although it is atomic: otherwise an Add that has just tested
                // it could go to sleep after the wake below and miss it.
                m_failed = true;
            }
            WakeConditionVariable(&m_drained);
            return false;
        }
    }
}

bool DecodedOutput::Finish()
{
    if (m_writer != nullptr) {
        {
            SlimScopedLock lock(m_lock);
            m_closing = true;
        }
        WakeConditionVariable(&m_filled);
        g_threadManager.WaitThread(m_writer.get(), -1);
        // The writer object may go only after its thread has ended.
        m_writer.reset();
    }
    return !m_failed.load();
}

void DecodedOutput::StopWriter()
{
    if (m_writer == nullptr) {
        return;
    }
    {
        SlimScopedLock lock(m_lock);
        m_stopping = true;
    }
    WakeConditionVariable(&m_filled);
    g_threadManager.WaitThread(m_writer.get(), -1);
    m_writer.reset();
}

}  // namespace CKest
