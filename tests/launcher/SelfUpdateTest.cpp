// The self-update's decisions over a recording host: each mode's calls in order and its outcome
// (go on, hand-over or the fatal error), on plain Windows and under the Mac wrapper.
#include "bootstrap/SelfUpdate.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Stands in for the real host while RunSelfUpdate makes its decisions. Questions are answered from
// the sets and flags that a test fills in beforehand, and every call is written to one list in the
// order it arrives. The tests compare that whole list, so a call that is extra, absent or out of
// order fails just as a wrong outcome does. No file, process or network is touched, and no call
// changes a later answer.
class RecordingHost : public SelfUpdateHost {
public:
    // Names in this set are reported as up to date; any other name counts as stale.
    std::set<std::string> current;
    std::set<std::string> downloadable;
    // Downloads do not add to this set, so a file fetched during a run would still be reported as
    // absent if asked for again.
    std::set<std::string> present;
    bool copies = true;
    bool starts = true;
    // Returned whole as the list, and the same text then appears as the name of the file to check
    // and fetch.
    std::string ciderName = "zorcider.exe";
    std::vector<std::string> calls;

    bool IsSystemFileUpToDate(const std::string& name) override
    {
        calls.push_back("current? " + name);
        return current.count(name) != 0;
    }
    bool DownloadSystemFile(const std::string& name) override
    {
        calls.push_back("download " + name);
        return downloadable.count(name) != 0;
    }
    bool FileExists(const std::string& name) override
    {
        calls.push_back("exists? " + name);
        return present.count(name) != 0;
    }
    void RemoveFile(const std::string& name) override { calls.push_back("remove " + name); }
    bool CopySelfTo(const std::string& name) override
    {
        calls.push_back("copy self to " + name);
        return copies;
    }
    void ReleaseForSuccessor() override { calls.push_back("release"); }
    bool StartProcess(const std::string& program, const std::string& options) override
    {
        // The quotes make the leading space of the options visible in the expected text.
        calls.push_back("start " + program + " '" + options + "'");
        return starts;
    }
    std::string GetCiderList() override
    {
        calls.push_back("cider list");
        return ciderName;
    }
    int64_t SubmitBatch(const std::string& list) override
    {
        calls.push_back("size " + list);
        // A fixed size, which must come back in the recorded call "begin 4321". This shows that
        // the batch size is what the progress starts with.
        return 4321;
    }
    void BeginProgress(int64_t totalBytes) override { calls.push_back("begin " + std::to_string(totalBytes)); }
    void PostLine(const std::string& line) override { calls.push_back("post " + line); }
    void ResetProgress() override { calls.push_back("reset"); }
    void RequestMacWrapperUpdate() override { calls.push_back("wrapper update"); }
};

// The interface libraries that an update copy looks for beside the new launcher, in the order in
// which it asks for them.
const std::vector<std::string> kUiLibraries = {"zorui_win.dll", "zorui_lite.dll"};

// One scenario: the mode, the host's answers, then the expected result. The rows are filled by
// position, so a new or moved field means changing each row.
struct Case {
    const char* name;
    SelfUpdateMode mode;
    // Host set-up.
    std::set<std::string> current;
    std::set<std::string> downloadable;
    std::set<std::string> present;
    bool copies;
    bool starts;
    std::string ciderName;
    // Expected.
    SelfUpdateOutcome::Kind kind;
    // Zero for going on and for a hand-over. A fatal row carries the number that tells the
    // failures apart, such as 2 when the launcher cannot be downloaded and 19 when a library
    // cannot.
    int code;
    std::vector<std::string> calls;
};

// Builds a mode with fixed restart options. They begin with a space and the run adds its own
// switch at the end, so a hand-over shows ' -debug -lite -update' or ' -debug -lite -updated'.
SelfUpdateMode Mode(bool enabled, bool update, bool updated, bool mac)
{
    SelfUpdateMode mode;
    mode.enabled = enabled;
    mode.update = update;
    mode.updated = updated;
    mode.macWrapper = mac;
    mode.restartOptions = " -debug -lite";
    return mode;
}

TEST(SelfUpdate, ModesCallsAndOutcomes)
{
    const std::set<std::string> libraries(kUiLibraries.begin(), kUiLibraries.end());
    // The rows follow an update through three runs. A stale launcher copies itself to
    // zor-update.exe and starts that with -update; the copy downloads zor.exe, makes sure of the
    // libraries and starts it with -updated; the new launcher finds itself current and removes the
    // leftovers. If it is still stale after -updated it ends with 3 instead of starting another
    // round. The release comes before each start. When the new launcher does not start, the copy
    // puts itself in its place. Under the wrapper the names carry _dyn, and the update copy asks
    // for a wrapper update instead of starting the launcher.
    const Case cases[] = {
        {"disabled", Mode(false, true, true, false), {}, {}, {}, true, true, "zorcider.exe",
         SelfUpdateOutcome::GoOn, 0, {"remove bootstrap.exe"}},
        {"normal, current", Mode(true, false, false, false), {"zor.exe"}, {}, {}, true, true, "",
         SelfUpdateOutcome::GoOn, 0, {"current? zor.exe", "remove zor-update.exe", "remove bootstrap.exe"}},
        {"normal, current after the update", Mode(true, false, true, false), {"zor.exe"}, {}, {}, true, true, "",
         SelfUpdateOutcome::GoOn, 0, {"current? zor.exe", "remove zor-update.exe", "remove bootstrap.exe"}},
        {"normal, stale", Mode(true, false, false, false), {}, {}, {}, true, true, "",
         SelfUpdateOutcome::HandOver, 0,
         {"current? zor.exe", "copy self to zor-update.exe", "release", "start zor-update.exe ' -debug -lite -update'"}},
        {"normal, still stale after the update", Mode(true, false, true, false), {}, {}, {}, true, true, "",
         SelfUpdateOutcome::Fatal, 3, {"current? zor.exe"}},
        {"normal, stale, copy fails", Mode(true, false, false, false), {}, {}, {}, false, true, "",
         SelfUpdateOutcome::Fatal, 7, {"current? zor.exe", "copy self to zor-update.exe"}},
        {"normal, stale, copy does not start", Mode(true, false, false, false), {}, {}, {}, true, false, "",
         SelfUpdateOutcome::Fatal, 5,
         {"current? zor.exe", "copy self to zor-update.exe", "release", "start zor-update.exe ' -debug -lite -update'"}},
        {"wrapper, normal, current", Mode(true, false, false, true), {"zor_dyn.exe"}, {}, {}, true, true, "",
         SelfUpdateOutcome::Fatal, 23, {"current? zor_dyn.exe"}},
        {"wrapper, normal, stale", Mode(true, false, false, true), {}, {}, {}, true, true, "",
         SelfUpdateOutcome::HandOver, 0,
         {"current? zor_dyn.exe", "copy self to zor-update_dyn.exe", "release",
          "start zor-update_dyn.exe ' -debug -lite -update'"}},
        {"update copy", Mode(true, true, false, false), {}, {"zor.exe"}, libraries, true, true, "",
         SelfUpdateOutcome::HandOver, 0,
         {"download zor.exe", "exists? zorui_win.dll", "exists? zorui_lite.dll", "release",
          "start zor.exe ' -debug -lite -updated'"}},
        {"update copy, launcher not downloaded", Mode(true, true, false, false), {}, {}, libraries, true, true, "",
         SelfUpdateOutcome::Fatal, 2, {"download zor.exe"}},
        {"update copy, lite library fetched", Mode(true, true, false, false), {}, {"zor.exe", "zorui_lite.dll"},
         {"zorui_win.dll"}, true, true, "", SelfUpdateOutcome::HandOver, 0,
         {"download zor.exe", "exists? zorui_win.dll", "exists? zorui_lite.dll", "download zorui_lite.dll",
          "release", "start zor.exe ' -debug -lite -updated'"}},
        {"update copy, plain library not fetched", Mode(true, true, false, false), {}, {"zor.exe"},
         {"zorui_lite.dll"}, true, true, "", SelfUpdateOutcome::Fatal, 19,
         {"download zor.exe", "exists? zorui_win.dll", "download zorui_win.dll"}},
        {"update copy, new launcher does not start", Mode(true, true, false, false), {}, {"zor.exe"}, libraries, true,
         false, "", SelfUpdateOutcome::Fatal, 4,
         {"download zor.exe", "exists? zorui_win.dll", "exists? zorui_lite.dll", "release",
          "start zor.exe ' -debug -lite -updated'", "copy self to zor.exe"}},
        {"wrapper update copy, stale wrapper file", Mode(true, true, false, true), {}, {"zor_dyn.exe"}, {}, true, true,
         "zorcider.exe", SelfUpdateOutcome::Fatal, 23,
         {"download zor_dyn.exe", "cider list", "current? zorcider.exe", "size zorcider.exe", "begin 4321",
          "post TXT_MSG_UPDATING_ENGINE", "download zorcider.exe", "reset", "wrapper update"}},
        {"wrapper update copy, current wrapper file", Mode(true, true, false, true), {"zorcider.exe"},
         {"zor_dyn.exe"}, {}, true, true, "zorcider.exe", SelfUpdateOutcome::Fatal, 23,
         {"download zor_dyn.exe", "cider list", "current? zorcider.exe", "wrapper update"}},
        {"wrapper update copy, launcher not downloaded", Mode(true, true, false, true), {}, {}, {}, true, true,
         "zorcider.exe", SelfUpdateOutcome::Fatal, 2, {"download zor_dyn.exe"}},
    };
    for (const Case& row : cases) {
        // A new host for each row, so that recorded calls do not carry over into the next
        // comparison.
        RecordingHost host;
        host.current = row.current;
        host.downloadable = row.downloadable;
        host.present = row.present;
        host.copies = row.copies;
        host.starts = row.starts;
        host.ciderName = row.ciderName;
        const SelfUpdateOutcome outcome = RunSelfUpdate(row.mode, host);
        EXPECT_EQ(outcome.kind, row.kind) << row.name;
        EXPECT_EQ(outcome.code, row.code) << row.name;
        EXPECT_EQ(host.calls, row.calls) << row.name;
    }
}

TEST(SelfUpdate, UnsafeWrapperFileNameIsNotFetched)
{
    // Names the run must turn down: one that climbs to the parent folder, one with a drive, an
    // empty one, one with a dot segment, a Windows device name and one with a control character.
    for (const char* name : {"../zor.exe", "C:/windows/evil.dll", "", "a/./b.exe", "con.exe", "a\x01.exe"}) {
        RecordingHost host;
        // The launcher download has to succeed, otherwise the run would end with 2 before it asks
        // for the list.
        host.downloadable = {"zor_dyn.exe"};
        host.ciderName = name;
        const SelfUpdateOutcome outcome = RunSelfUpdate(Mode(true, true, false, true), host);
        EXPECT_EQ(outcome.kind, SelfUpdateOutcome::Fatal) << name;
        EXPECT_EQ(outcome.code, 23) << name;
        // After the list comes the wrapper update at once: the refused name is neither checked,
        // sized nor downloaded. The outcome is the same 23 as with a usable name, so only the
        // calls show the difference.
        EXPECT_EQ(host.calls, (std::vector<std::string>{"download zor_dyn.exe", "cider list", "wrapper update"}))
            << name;
    }
}

}  // namespace
