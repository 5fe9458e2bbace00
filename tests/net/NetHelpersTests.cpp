// Host name checks, socket sets and the queued log record's copying rules.
#include "net/ClientLogPing.h"
#include "net/HostName.h"
#include "net/SocketSetBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(HostNameTest, ShapesAResolverAccepts)
{
    struct Case {
        std::string host;
        bool accepted;
    };
    // A label may have 1 to 63 characters and a name up to 253: three labels of 63, three dots and
    // 61 make 189 + 3 + 61 = 253, and one more is refused. A single dot at the end is allowed, but
    // an empty label at the start or in the middle is not.
    const Case cases[] = {
        {"localhost", true},
        {"log.zor.example.com", true},
        {"log.zor.example.com.", true},
        {std::string(63, 'a') + ".test", true},
        {std::string(64, 'a') + ".test", false},
        {"a." + std::string(64, 'b'), false},
        {"", false},
        {"a..b", false},
        {".a", false},
        {std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
             std::string(61, 'd'),
         true},
        {std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
             std::string(62, 'd'),
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsLookupableHostName(c.host), c.accepted) << c.host;
    }
}

TEST(SocketSetBufferTest, GrowsToHoldEverySocketAndSkipsDuplicates)
{
    SocketSetBuffer sets;
    EXPECT_EQ(sets.Capacity(), 64u);
    std::vector<SOCKET> sockets;
    // Adds each socket twice, 200 entries for 100 sockets.
    for (SOCKET s = 1; s <= 100; ++s) {
        sockets.push_back(s);
        sockets.push_back(s);
    }
    sets.Fill(sockets);
    // Capacity grew from 64 to the number of distinct sockets, not to the 200 entries given.
    EXPECT_EQ(sets.Capacity(), 100u);
    for (fd_set* set : {sets.Read(), sets.Write(), sets.Except()}) {
        ASSERT_EQ(set->fd_count, 100u);
        // fd_array is declared with FD_SETSIZE elements, while this set may hold more, so the
        // entries are read through a plain pointer.
        const SOCKET* array = set->fd_array;
        EXPECT_EQ(array[0], 1u);
        EXPECT_EQ(array[99], 100u);
    }
}

TEST(LogMessageTest, CopiesForceTheTerminators)
{
    ClientLogPing::LogMessage record;
    // Fills both arrays to the last byte, leaving no terminator. The copy must put one in the last
    // place, which keeps 100 of 101 and 255 of 256 characters.
    memset(record.text, 'x', sizeof(record.text));
    memset(record.detail, 'y', sizeof(record.detail));
    record.userId = 9;
    record.eventTime = 5;
    ClientLogPing::LogMessage copy(record);
    EXPECT_EQ(std::string(copy.text), std::string(100, 'x'));
    EXPECT_EQ(std::string(copy.detail), std::string(255, 'y'));
    EXPECT_EQ(copy.userId, 9u);
    EXPECT_EQ(copy.eventTime, 5u);
    ClientLogPing::LogMessage assigned;
    // Assignment has to apply the same rule as the copy constructor.
    assigned = record;
    EXPECT_EQ(assigned.text[100], '\0');
    EXPECT_EQ(assigned.detail[255], '\0');
}

TEST(ClientLogPingTest, KeepsALongHostWhole)
{
    // 83 characters, with a first label of 70 that IsLookupableHostName would refuse. The
    // constructor stores the host uncut and unchecked, and the state stays idle.
    const std::string host = std::string(70, 'h') + ".example.test";
    ClientLogPing ping(5, 6, host, 8025);
    EXPECT_EQ(ping.GetHost(), host);
    EXPECT_EQ(ping.GetState(), ClientLogPing::kIdle);
}

}  // namespace
