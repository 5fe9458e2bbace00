// The compaction step with given free-space figures: the threshold's two sides, the status
// token before the compaction, and the log line with figures past 32 and 31 bits.
#include "framework/assets/AssetManagerProgressCallback.h"
#include "framework/assets/CompactionStep.h"
#include "framework/core/LogFile.h"
#include "framework/fileal/FileALDirect.h"
#include "tests/support/CurrentDirectoryScope.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Free space before and after a compaction; records the order of calls.
class GivenSpace : public CKest::CompactionTarget {
public:
    // The events vector is kept by reference and has to outlive this object.
    GivenSpace(int64_t before, int64_t after, std::vector<std::string>& events)
        : m_before(before), m_after(after), m_events(events)
    {
    }
    // The figure switches once Compact has run, so the step sees a saving only if it asks again
    // afterwards.
    int64_t FreeSpace() override { return m_compacted ? m_after : m_before; }
    void Compact() override
    {
        m_events.push_back("compact");
        m_compacted = true;
    }

private:
    int64_t m_before;
    int64_t m_after;
    bool m_compacted = false;
    std::vector<std::string>& m_events;
};

// Writes into the same vector as GivenSpace, which is what makes the order of post and compaction
// visible.
class RecordingCallback : public CKest::AssetManagerProgressCallback {
public:
    explicit RecordingCallback(std::vector<std::string>& events) : m_events(events) {}
    void Post(const std::string& line) override { m_events.push_back("post " + line); }

private:
    std::vector<std::string>& m_events;
};

// The text after the category of every line of the log.
std::vector<std::string> LogTexts(const ScratchFolder& folder)
{
    const std::string data = folder.ReadFile("step.log");
    std::vector<std::string> texts;
    const std::string marker = "ArchiveAssetManager - ";
    // Lines without the marker are passed over. The text runs from the end of the 22-character
    // marker to the line break.
    for (size_t at = data.find(marker); at != std::string::npos; at = data.find(marker, at + 1)) {
        const size_t end = data.find("\r\n", at);
        texts.push_back(data.substr(at + marker.size(), end - at - marker.size()));
    }
    return texts;
}

TEST(CompactionStepTest, ThresholdTokenAndFullFigures)
{
    struct Case {
        int64_t before;
        int64_t after;
        bool compacted;
        const char* line;
    };
    // Compaction needs more than 51200 free bytes, so 51200 itself does nothing. The row of
    // 4294967296 + 51200 would shrink to exactly 51200 in 32 bits and be missed, and 3000000000
    // would turn negative in a signed 32-bit value. A saving of 0 still returns true, because the
    // result tells that a compaction ran, not that it helped.
    const Case cases[] = {
        {0, 0, false, nullptr},
        {51200, 0, false, nullptr},
        {51201, 0, true, "Compact archive-Before:51201 After0-Saving:51201"},
        {51201, 51201, true, "Compact archive-Before:51201 After51201-Saving:0"},
        {5000000000LL, 1000000000LL, true, "Compact archive-Before:5000000000 After1000000000-Saving:4000000000"},
        {4294967296LL + 51200, 4294967296LL, true, "Compact archive-Before:4295018496 After4294967296-Saving:51200"},
        {3000000000LL, 12, true, "Compact archive-Before:3000000000 After12-Saving:2999999988"},
    };
    CreateFileALDirect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        ScratchFolder folder("compaction-step");
        ASSERT_TRUE(folder.IsCreated());
        std::vector<std::string> events;
        {
            // The inner block closes the log and then leaves the folder, so the log can be read
            // back and the folder removed.
            CurrentDirectoryScope inFolder(folder.Path());
            ASSERT_TRUE(inFolder.Entered());
            LogFile log;
            ASSERT_TRUE(log.Open("step.log", false));
            // The lowest level keeps the compaction line from being filtered out.
            log.SetMinLevel(LogFile::kLevelTrace);
            GivenSpace target(c.before, c.after, events);
            RecordingCallback callback(events);
            EXPECT_EQ(CKest::CompactWhenWorthwhile(target, &callback, &log), c.compacted);
        }
        const std::vector<std::string> texts = LogTexts(folder);
        if (!c.compacted) {
            // Below the threshold there is neither a status token nor a log line.
            EXPECT_TRUE(events.empty());
            EXPECT_TRUE(texts.empty());
            continue;
        }
        // The token has to come first, so the user sees the status while the compaction is
        // running.
        EXPECT_EQ(events, (std::vector<std::string>{"post TXT_MSG_OPTIMIZING_DATA", "compact"}));
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], c.line);
    }
    DestroyFileALDirect();
}

TEST(CompactionStepTest, NoCallbackAndNoLog)
{
    std::vector<std::string> events;
    GivenSpace target(51201, 0, events);
    // Both the callback and the log are optional, and the compaction runs without them.
    EXPECT_TRUE(CKest::CompactWhenWorthwhile(target, nullptr, nullptr));
    EXPECT_EQ(events, std::vector<std::string>{"compact"});
}

}  // namespace
