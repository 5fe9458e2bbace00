// The launcher's log front end: the first one of the process appends to "zor_log.log" in the
// current directory with its minimum level and the category "bootstrap"; a later one writes
// nothing. The opened-log flag is process-wide, so no other test of this program makes a front
// end.
#include "bootstrap/BootLog.h"
#include "framework/fileal/FileALDirect.h"
#include "tests/support/CurrentDirectoryScope.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(BootLog, FirstFrontEndAppendsLaterOnesWriteNothing)
{
    CreateFileALDirect();
    ScratchFolder folder;
    folder.WriteFile("zor_log.log", "earlier run\r\n");
    {
        CurrentDirectoryScope inFolder(folder.Path());
        CKest::BootLogEnabled first(LogFile::kLevelInformation);
        CKest::BootLogEnabled second(LogFile::kLevelTrace);
        EXPECT_TRUE(first.GetLogFile()->IsOpen());
        EXPECT_FALSE(second.GetLogFile()->IsOpen());
        EXPECT_EQ(first.GetLogFile()->GetMinLevel(), LogFile::kLevelInformation);
        first.LogTrace("trace below the level");
        first.LogInfo("info 100%s");
        first.LogWarning("warning");
        first.LogError("error");
        second.LogInfo("from the second front end");
    }
    DestroyFileALDirect();

    const std::string log = folder.ReadFile("zor_log.log");
    EXPECT_EQ(log.rfind("earlier run\r\n", 0), 0u) << log;
    const struct {
        const char* level;
        const char* text;
    } lines[] = {{"[   100]", "info 100%s"}, {"[   200]", "warning"}, {"[  1000]", "error"}};
    size_t at = 0;
    for (const auto& line : lines) {
        at = log.find(line.level, at);
        ASSERT_NE(at, std::string::npos) << line.text << "\n" << log;
        size_t end = log.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        const std::string tail = std::string(" bootstrap - ") + line.text;
        EXPECT_EQ(log.compare(end - tail.size(), tail.size(), tail), 0) << log.substr(at, end - at);
        at = end;
    }
    EXPECT_EQ(log.find("trace below the level"), std::string::npos);
    EXPECT_EQ(log.find("from the second front end"), std::string::npos);
}

}  // namespace
