// Message queue order, quit after items, time-outs, and many producers with many consumers.
#include "framework/core/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// One script step: push an item ("+x"), signal a quit ("q"), or pop with a zero time-out and
// expect a code (and the item for code 1).
struct QueueStep {
    // The defaults serve push and quit steps, which carry only an op; their code and item are not
    // looked at when the script runs.
    QueueStep(std::string op, int code = kQueueTimeout, std::string item = "")
        : op(std::move(op)), code(code), item(std::move(item)) {}
    std::string op;
    int code;
    std::string item;
};

struct QueueCase {
    const char* name;
    std::vector<QueueStep> steps;
};

TEST(ThreadMessageQueueTest, ScriptsGiveItemsOldestFirstAndQuitAfterThem)
{
    const std::vector<QueueCase> cases = {
        {"three items then quit",
         {{"+a"}, {"+b"}, {"+c"}, {"q"},
          {"pop", kQueueItem, "a"}, {"pop", kQueueItem, "b"}, {"pop", kQueueItem, "c"},
          {"pop", kQueueQuit, ""}, {"pop", kQueueTimeout, ""}}},
        {"quit first still yields the items before it",
         {{"q"}, {"+a"}, {"+b"},
          {"pop", kQueueItem, "a"}, {"pop", kQueueItem, "b"}, {"pop", kQueueQuit, ""},
          {"pop", kQueueTimeout, ""}}},
        {"empty queue times out at once", {{"pop", kQueueTimeout, ""}}},
        {"two quits are two answers",
         {{"q"}, {"q"}, {"pop", kQueueQuit, ""}, {"pop", kQueueQuit, ""}, {"pop", kQueueTimeout, ""}}},
        {"interleaved",
         {{"+a"}, {"pop", kQueueItem, "a"}, {"+b"}, {"q"}, {"+c"},
          {"pop", kQueueItem, "b"}, {"pop", kQueueItem, "c"}, {"pop", kQueueQuit, ""}}},
    };
    // Each script starts on a new queue, so items or quits left by one case cannot reach the next.
    for (const QueueCase& test : cases) {
        ThreadMessageQueue<std::string> queue;
        for (const QueueStep& step : test.steps) {
            // The order of these checks gives the script its meaning: a leading '+' pushes the
            // rest of the op, "q" signals one quit, and any other op is a pop.
            if (step.op[0] == '+') {
                EXPECT_TRUE(queue.Push(step.op.substr(1))) << test.name;
            } else if (step.op == "q") {
                EXPECT_TRUE(queue.SignalQuit(1)) << test.name;
            } else {
                // The marker shows whether Pop wrote to its output. On a quit or a time-out the
                // item must still read "untouched", so the caller's variable changes only with
                // kQueueItem.
                std::string item = "untouched";
                EXPECT_EQ(queue.Pop(0, item), step.code) << test.name;
                EXPECT_EQ(item, step.code == kQueueItem ? step.item : "untouched") << test.name;
            }
        }
    }
}

TEST(ThreadMessageQueueTest, WaitWithTimeOutAnswersTimeoutAndKeepsNothing)
{
    ThreadMessageQueue<int> queue;
    EXPECT_EQ(queue.Wait(0), kQueueTimeout);
    EXPECT_EQ(queue.Wait(30), kQueueTimeout);
    int item = -1;
    EXPECT_EQ(queue.Pop(30, item), kQueueTimeout);
    EXPECT_EQ(item, -1);
    // After three timed-out calls the queue must still work. The item is already there, so the
    // INFINITE pop below returns at once instead of hanging the test.
    queue.Push(7);
    EXPECT_EQ(queue.Pop(INFINITE, item), kQueueItem);
    EXPECT_EQ(item, 7);
}

// Pops until it sees a quit, keeping what it took.
class Consumer : public CKest::Thread<int> {
public:
    // The queue is borrowed by pointer and must outlive the thread.
    explicit Consumer(ThreadMessageQueue<int>* queue) : Thread(queue) {}
    void Run() override
    {
        int item = 0;
        int code;
        // With INFINITE there is no time-out to end the loop, so each consumer needs a quit of its
        // own to finish.
        while ((code = m_queue->Pop(INFINITE, item)) == kQueueItem) {
            taken.push_back(item);
        }
        lastCode = code;
    }
    // The worker fills taken and lastCode without a lock. The test may read them only after
    // WaitThread has reported that the thread ended.
    std::vector<int> taken;
    int lastCode = -1;
};

class Producer : public CKest::ThreadBase {
public:
    Producer(ThreadMessageQueue<int>* queue, int first, int count)
        : m_queue(queue), m_first(first), m_count(count) {}
    void Run() override
    {
        for (int i = 0; i < m_count; ++i) {
            // Values run from m_first to m_first + m_count - 1, so producers with separate ranges
            // never push the same number.
            m_queue->Push(m_first + i);
        }
    }

private:
    ThreadMessageQueue<int>* m_queue;
    int m_first;
    int m_count;
};

TEST(ThreadMessageQueueTest, ManyProducersAndConsumersTakeEveryItemExactlyOnce)
{
    const int kProducers = 4;
    const int kConsumers = 3;
    const int kPerProducer = 5000;
    // Declared before the threads' vectors and therefore destroyed after them, since the threads
    // hold pointers to it.
    ThreadMessageQueue<int> queue;
    std::vector<std::unique_ptr<Consumer>> consumers;
    std::vector<std::unique_ptr<Producer>> producers;
    for (int i = 0; i < kConsumers; ++i) {
        consumers.emplace_back(new Consumer(&queue));
        ASSERT_TRUE(g_threadManager.StartThread(consumers.back().get()));
    }
    for (int i = 0; i < kProducers; ++i) {
        producers.emplace_back(new Producer(&queue, i * kPerProducer, kPerProducer));
        ASSERT_TRUE(g_threadManager.StartThread(producers.back().get()));
    }
    // Quits may be signalled only when every push is done. Otherwise a consumer that finds the
    // queue empty for a moment could take a quit and leave, with items still to come.
    for (auto& producer : producers) {
        ASSERT_TRUE(g_threadManager.WaitThread(producer.get(), 60000));
    }
    queue.SignalQuit(kConsumers);
    std::vector<int> all;
    for (auto& consumer : consumers) {
        ASSERT_TRUE(g_threadManager.WaitThread(consumer.get(), 60000));
        EXPECT_EQ(consumer->lastCode, kQueueQuit);
        // Each consumer sees each producer's items in push order.
        for (int p = 0; p < kProducers; ++p) {
            // Starts below 0 because the first producer's first item is 0 and must pass the
            // greater-than check.
            int previous = -1;
            for (int item : consumer->taken) {
                // The quotient names the producer: item 7300 / 5000 gives 1, whose range is 5000
                // to 9999.
                if (item / kPerProducer == p) {
                    EXPECT_GT(item, previous);
                    previous = item;
                }
            }
        }
        all.insert(all.end(), consumer->taken.begin(), consumer->taken.end());
    }
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), size_t(kProducers * kPerProducer));
    // Sorted, the 20000 items must equal their own indexes; a lost or doubled item breaks the
    // match.
    for (size_t i = 0; i < all.size(); ++i) {
        ASSERT_EQ(all[i], int(i));
    }
    // Three quits for three consumers leave nothing behind; a spare quit would answer here.
    EXPECT_EQ(queue.Wait(0), kQueueTimeout);
}

}  // namespace
