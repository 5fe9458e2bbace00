// Tests of the log writer in a scratch working directory: prefix, level filter, line ends,
// cutting of formatted messages, append and truncate.
#include "framework/core/LogFile.h"

#include "framework/core/Strings.h"
#include "framework/fileal/FileALDirect.h"
#include "tests/support/CurrentDirectoryScope.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
// The level is right-aligned to six characters and may grow wider, which the second alternative
// allows. The pattern has five groups of its own (level, thread, month, day, hour), so groups
// added behind it start at number 6. Adding a group here shifts the indexes used in LinePrefix and
// LinesOfConcurrentThreadsStayWhole.
const char kPrefixPattern[] = "\\[([ -]{0,5}[0-9]{1,6}|-?[0-9]{6,})\\] \\[0x([0-9a-f]{8})\\] "
                              "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                              "(0[1-9]|[12][0-9]|3[01]) ([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9] ";

// Runs each test inside a fresh scratch folder, so the relative names given to LogFile and
// ReadFile meet there. It also makes sure that a global file system exists while the test runs.
class LogFileTest : public ::testing::Test
{
protected:
    // A failed ASSERT here makes the framework skip the test body, so no log is written into the
    // directory the program was started from. TearDown still runs in that case and has to cope
    // with members that were not set.
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.IsCreated());
        m_inFolder.reset(new CurrentDirectoryScope(m_folder.Path()));
        ASSERT_TRUE(m_inFolder->Entered());
        // A file system that is already there is used as it is. The flag records that this fixture
        // created one, so TearDown destroys just its own.
        if (!g_fileSystem)
        {
            CreateFileALDirect();
            m_createdFileSystem = true;
        }
    }

    void TearDown() override
    {
        // Windows does not remove a folder that is the current directory of a process, so the
        // directory is left before m_folder is destroyed with the fixture.
        m_inFolder.reset();
        if (m_createdFileSystem)
            DestroyFileALDirect();
    }

    // Binary mode keeps the carriage returns that the line-end checks look for. A file that cannot
    // be opened gives an empty string. Callers let their LogFile go out of scope before reading.
    static std::string ReadFile(const char* name)
    {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // One expected line: the prefix pattern for level and category, then the text.
    static std::string LinePattern(const std::string& level, const std::string& category, const std::string& text)
    {
        // Only the text is escaped. The level and category go into the pattern as they are, so the
        // level must come padded to its width, as in "   100", and a category with regex
        // characters would act as a pattern.
        std::string escaped;
        for (char c : text)
        {
            if (strchr("\\^$.|?*+()[]{}", c))
                escaped += '\\';
            escaped += c;
        }
        return "\\[" + level + "\\] \\[0x[0-9a-f]{8}\\] [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} " +
               category + " - " + escaped + "\r\n";
    }

    ScratchFolder m_folder{"zor_logfile_test"};
    // Declared after m_folder, so it is destroyed first even when TearDown has not reset it.
    std::unique_ptr<CurrentDirectoryScope> m_inFolder;
    bool m_createdFileSystem = false;
};
}

// The level is printed as a signed number, so 0xFFFFFFFF appears as "-1" padded to six characters.
// 999999 fills the width exactly, and 1234567 widens the field without losing a digit. Opening for
// append creates the file when there is none.
TEST_F(LogFileTest, LinePrefix)
{
    {
        LogFile log;
        ASSERT_TRUE(log.Open("test.log", true));
        EXPECT_EQ(log.GetName(), "test.log");
        log.Log(100, "bootstrap", "Entered");
        log.Log(1000, "AssetInternet", "Request failed");
        log.Log(0xFFFFFFFFu, "x", "top");
        log.Log(999999, "y", "wide");
        log.Log(1234567, "z", "wider");
    }
    const std::string content = ReadFile("test.log");

    // std::getline removes the line feed but leaves the carriage return, so the pattern has to end
    // with one. Group 6 is the category and group 7 the message.
    const std::regex line(std::string("^") + kPrefixPattern + "(\\S+) - (.*)\r$");
    std::istringstream lines(content);
    std::string text;
    std::vector<std::string> all;
    while (std::getline(lines, text))
        all.push_back(text);
    // Fatal on a mismatch, because the loop below uses the line index on arrays of five entries.
    ASSERT_EQ(all.size(), 5u) << content;
    const char* levels[] = {"   100", "  1000", "    -1", "999999", "1234567"};
    const char* categories[] = {"bootstrap", "AssetInternet", "x", "y", "z"};
    const char* messages[] = {"Entered", "Request failed", "top", "wide", "wider"};
    char thread[16];
    // The lines were written by this same thread, so its own id in eight lower-case hex digits is
    // what group 2 must hold.
    snprintf(thread, sizeof(thread), "%08x", static_cast<unsigned>(GetCurrentThreadId()));
    for (size_t i = 0; i < all.size(); ++i)
    {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(all[i], m, line)) << all[i];
        // Position 1 skips the opening bracket, so the padding is compared together with the
        // digits.
        EXPECT_EQ(all[i].substr(1, strlen(levels[i])), levels[i]);
        EXPECT_EQ(m[2].str(), thread);
        EXPECT_EQ(m[6].str(), categories[i]);
        EXPECT_EQ(m[7].str(), messages[i]);
    }

    // The time field is the local time of writing, as the C library formats it.
    char now[64];
    // The search text stops at the minutes, since the lines were written a moment before this
    // clock reading.
    const time_t clock = time(nullptr);
    strftime(now, sizeof(now), "%b %d %H:%M", localtime(&clock));
    EXPECT_NE(content.find(now), std::string::npos) << content;
}

// A line is written when its level is at least the minimum, compared as unsigned numbers. The rows
// with 0xFFFFFFFF show it: that level passes a minimum of 1000, and as a minimum it blocks level
// 1000. A signed comparison would take it for -1 and turn both results round.
TEST_F(LogFileTest, LevelFilter)
{
    const struct
    {
        uint32_t minimum;
        uint32_t level;
        bool written;
    } cases[] = {
        {100, 0, false},   {100, 99, false},  {100, 100, true},  {100, 200, true},
        {100, 1000, true}, {0, 0, true},      {1000, 999, false}, {1000, 0xFFFFFFFFu, true},
        {0xFFFFFFFFu, 1000, false},
    };
    std::string expected;
    {
        LogFile log;
        ASSERT_TRUE(log.Open("test.log", false));
        EXPECT_EQ(log.GetMinLevel(), 0u);
        uint32_t previous = 0;
        int index = 0;
        for (const auto& c : cases)
        {
            // SetMinLevel returns the value it replaces, so each row checks what the row before it
            // set; the first one finds the initial 0.
            EXPECT_EQ(log.SetMinLevel(c.minimum), previous);
            previous = c.minimum;
            // The index also advances for rows that are dropped, so a text names its row in the
            // table.
            const std::string text = "case " + std::to_string(index++);
            log.Log(c.level, "filter", text);
            log.Logf(c.level, "filter", "%s formatted", text.c_str());
            if (c.written)
                expected += text + "|" + text + " formatted|";
        }
    }
    std::string seen;
    std::istringstream lines(ReadFile("test.log"));
    std::string line;
    // " filter - " is 10 characters long. The text starts 10 after its position, and the length is
    // reduced by 11 to drop the closing carriage return as well. Row 2 thus adds "case 2|case 2
    // formatted|".
    while (std::getline(lines, line))
        seen += line.substr(line.find(" filter - ") + 10, line.size() - line.find(" filter - ") - 11) + "|";
    EXPECT_EQ(seen, expected);
}

// Each line feed becomes a carriage return and a line feed, even where a carriage return already
// stands, so "dos\r\nend" gets two. Log writes percent signs as they are, while Logf formats them
// and turns "%%" into "%". A line feed at the end of a message is kept in addition to the one that
// ends the line, which leaves an empty line.
TEST_F(LogFileTest, LineEndsAndPercentSigns)
{
    {
        LogFile log;
        ASSERT_TRUE(log.Open("test.log", false));
        log.Log(100, "c", "two\nlines");
        log.Log(100, "c", "dos\r\nend");
        log.Log(100, "c", "100%");
        log.Logf(100, "c", "100%%");
        log.Logf(100, "c", "%d items, %s", 3, "done\n");
        // Neither the category nor the text of Log may be used as a format: both conversions must
        // arrive in the file unchanged.
        log.Log(100, "c%d", "category %s");
    }
    const std::string content = ReadFile("test.log");
    const std::string pattern = LinePattern("   100", "c", "two\r\nlines") + LinePattern("   100", "c", "dos\r\r\nend") +
                                LinePattern("   100", "c", "100%") + LinePattern("   100", "c", "100%") +
                                LinePattern("   100", "c", "3 items, done\r\n") +
                                LinePattern("   100", "c%d", "category %s");
    // regex_match has to cover the whole content, so an extra or missing line fails as well.
    EXPECT_TRUE(std::regex_match(content, std::regex(pattern))) << content;

    // Every line feed of the file follows a carriage return.
    size_t bareLineFeeds = 0;
    for (size_t i = 0; i < content.size(); ++i)
        bareLineFeeds += content[i] == '\n' && (i == 0 || content[i - 1] != '\r');
    EXPECT_EQ(bareLineFeeds, 0u);
}

// Logf keeps at most 4095 bytes of the formatted message, and Log has no such limit at these
// lengths. Either way the line end follows. With 4096 bytes the Logf line loses its final 'Z' and
// the Log line still has it.
TEST_F(LogFileTest, FormattedMessagesAreCutAt4095Bytes)
{
    const size_t lengths[] = {4094, 4095, 4096, 5000};
    for (size_t length : lengths)
    {
        std::string text(length, 'm');
        // Different first and last letters show that the cut is made at the end of the text.
        text[0] = 'A';
        text[length - 1] = 'Z';
        {
            LogFile log;
            // Opening without append empties the file, so the lines of the previous length do not
            // remain.
            ASSERT_TRUE(log.Open("test.log", false));
            log.Logf(100, "long", "%s", text.c_str());
            log.Log(100, "long", text);
        }
        const std::string content = ReadFile("test.log");
        const size_t kept = length < 4095 ? length : 4095;
        const std::string pattern =
            LinePattern("   100", "long", text.substr(0, kept)) + LinePattern("   100", "long", text);
        EXPECT_TRUE(std::regex_match(content, std::regex(pattern))) << length;
    }
}

// The second argument of Open chooses between appending (true) and emptying the file (false). The
// third run leaves its own line alone in the file.
TEST_F(LogFileTest, AppendKeepsAndTruncateEmpties)
{
    {
        LogFile log;
        ASSERT_TRUE(log.Open("test.log", false));
        log.Log(100, "run", "first");
    }
    {
        LogFile log;
        ASSERT_TRUE(log.Open("test.log", true));
        log.Log(100, "run", "second");
    }
    EXPECT_TRUE(std::regex_match(ReadFile("test.log"),
                                 std::regex(LinePattern("   100", "run", "first") + LinePattern("   100", "run", "second"))));
    {
        LogFile log;
        ASSERT_TRUE(log.Open("test.log", false));
        log.Log(200, "run", "third");
    }
    EXPECT_TRUE(std::regex_match(ReadFile("test.log"), std::regex(LinePattern("   200", "run", "third"))));
}

// Open on a log that is already open switches to the new file. Going back to test.log with append
// keeps "one" and adds "three" behind it, while "two" lands in other.log alone.
TEST_F(LogFileTest, ReopenSwitchesFiles)
{
    {
        LogFile log;
        ASSERT_TRUE(log.Open("test.log", false));
        log.Log(100, "a", "one");
        ASSERT_TRUE(log.Open("other.log", false));
        EXPECT_EQ(log.GetName(), "other.log");
        log.Log(100, "a", "two");
        ASSERT_TRUE(log.Open("test.log", true));
        log.Log(100, "a", "three");
    }
    EXPECT_TRUE(std::regex_match(ReadFile("test.log"),
                                 std::regex(LinePattern("   100", "a", "one") + LinePattern("   100", "a", "three"))));
    EXPECT_TRUE(std::regex_match(ReadFile("other.log"), std::regex(LinePattern("   100", "a", "two"))));
}

// Logging without an open file does nothing. A failed Open leaves the log closed but still records
// the requested name, so GetName does not tell whether a file is open; IsOpen does.
TEST_F(LogFileTest, ClosedLogWritesNothing)
{
    LogFile log;
    EXPECT_FALSE(log.IsOpen());
    log.Log(1000, "none", "dropped");
    log.Logf(1000, "none", "%s", "dropped");

    EXPECT_FALSE(log.Open("missing-folder/test.log", false));
    EXPECT_FALSE(log.IsOpen());
    EXPECT_EQ(log.GetName(), "missing-folder/test.log");
    log.Log(1000, "none", "dropped");
    // Neither the calls before the failed Open nor the one after it may have created this file in
    // the scratch folder.
    EXPECT_EQ(GetFileAttributesW(L"test.log"), INVALID_FILE_ATTRIBUTES);
}

// Worker threads of the asset engine log through the one object at the same moments.
TEST_F(LogFileTest, LinesOfConcurrentThreadsStayWhole)
{
    const int kThreads = 6;
    const int kLines = 300;
    const std::string padding(200, 'x');
    {
        LogFile log;
        ASSERT_TRUE(log.Open("test.log", false));
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t)
        {
            // The thread number is captured by value because the loop goes on changing it. The log
            // and the padding are captured by reference and must outlive the threads.
            writers.emplace_back([&log, &padding, t]() {
                for (int i = 0; i < kLines; ++i)
                {
                    // Alternating between Log and Logf lets both ways of writing compete for the
                    // same file.
                    if (i % 2 == 0)
                        log.Log(200, "Download", FormatString("t%d n%d ", t, i) + padding);
                    else
                        log.Logf(100, "AssetInternet", "t%d n%d %s", t, i, padding.c_str());
                }
            });
        }
        // The threads are joined inside the scope of the log, since they use it until they end.
        for (std::thread& writer : writers)
            writer.join();
    }
    const std::string content = ReadFile("test.log");
    // A line broken up by another thread would not show exactly 200 padding characters between its
    // number and its line end.
    const std::regex line(std::string("^") + kPrefixPattern + "(Download|AssetInternet) - t([0-9]+) n([0-9]+) x{200}\r$");
    std::istringstream lines(content);
    std::string text;
    // The next line number expected from each thread. Lines of different threads may mix freely,
    // but those of one thread must keep their order.
    std::vector<int> next(kThreads, 0);
    while (std::getline(lines, text))
    {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(text, m, line)) << text;
        const int t = std::stoi(m[7].str());
        // Checked before the number is used as an index into next.
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(std::stoi(m[8].str()), next[t]) << text;
        // Continuing from the number found reports a gap once and not for all later lines.
        next[t] = std::stoi(m[8].str()) + 1;
    }
    // Catches lines missing at the end of a thread, which the loop above cannot notice: the last
    // number is 299, so a complete thread leaves 300.
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(next[t], kLines) << "thread " << t;
}
