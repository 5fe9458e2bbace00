// The UI thread's line protocol: draining the line queue and the rules for each line.
#include "bootstrap/UiThread.h"

#include "bootstrap/CrashPoints.h"
#include "bootstrap/UiLibrary.h"
#include "framework/core/ClientEnvironment.h"
#include "framework/core/LocalisedText.h"
#include "framework/core/Strings.h"

#include <vector>

namespace {

// Turns the queued text lines into calls on the user-interface library, on the UI thread.
// ProcessQueue empties the queue at a wake and hands the lines to HandleLine, which chooses the
// action by the first character or a leading marker; a line that matches nothing becomes the
// status text. Two flags outlive a call: quitTaken, which keeps ProcessQueue answering false, and
// asyncOk, which Run reads once its loop has ended.
enum UiElement : int32_t {
    kPercentElement = 0,
    kStatusElement = 1,
    kServerElement = 2,
    kPlayElement = 3,
    kBrowserElement = 4,
};

const char kQuestionRegister[] = "@@QUESTION_REGISTER@@";
const char kBrowseTo[] = "@@BROWSE_TO@@";
const char kReadyToPlay[] = "@@READY_TO_PLAY@@";
const char kBegin[] = "@@BEGIN@@";
const char kAsyncOk[] = "@@ASYNC_OK@@";
const char kAsyncNotOk[] = "@@ASYNC_NOT_OK@@";
const char kServer[] = "@@SERVER@@";
const char kTokenPrefix[] = "TXT_";

// The register dialog's texts by element.
const struct {
    int32_t element;
    const char* token;
} kRegisterTexts[] = {
    {13, "TXT_REGISTER_HEADING"},
    {14, "TXT_REGISTER_TEXT"},
    {15, "TXT_REGISTER_YES_BUTTON_TEXT"},
    {16, "TXT_REGISTER_NO_BUTTON_TEXT"},
};

constexpr int32_t kAcquisitionWithoutServerText = 2;

void SetText(int32_t element, const std::wstring& text)
{
    UiLibMainDlgSetElementValueString(element, text.c_str());
}

std::wstring Translated(const std::string& token)
{
    return LocalisedText(token).GetText();
}

// The caller must have found the marker at the start, since substr throws when the line is shorter
// than the marker. "@@SERVER@@host" loses 10 characters and gives "host".
std::string After(const std::string& line, const char* marker)
{
    return line.substr(std::char_traits<char>::length(marker));
}

void ShowProgress(const std::string& line)
{
    std::vector<std::string> tokens = Tokenize(line, true);
    if (tokens.empty()) {
        return;
    }
    float value = ParseFloat(tokens[0]);
    UiLibMainDlgSetProgressValue(value);
    // A value of 42 shows "42%" and 0.3 shows "0%", while 0 clears the text.
    SetText(kPercentElement, value > 0.0f ? FormatWideString(L"%.0f%%", static_cast<double>(value)) : std::wstring());
}

void AskToRegister(const std::string& rest)
{
    UiLibMainDlgBrowserInit();
    // The first bar divides text from address, so "Join|page" gives "Join" and "page", and later
    // bars stay in the address. Without a bar everything is text and the address is empty.
    size_t bar = rest.find('|');
    std::string text = rest.substr(0, bar);
    std::string address = bar == std::string::npos ? std::string() : rest.substr(bar + 1);
    UiLibMainDlgBrowserNavigate(address.c_str());
    UiLibRegisterDlgCreate(text.c_str());
    UiLibRegisterDlgSetYesCallback(OnRegisterYes);
    UiLibRegisterDlgSetNoCallback(OnRegisterNo);
    for (const auto& item : kRegisterTexts) {
        SetText(item.element, Translated(item.token));
    }
    UiLibMainDlgSetElementState(kBrowserElement, 0);
}

void ShowToken(const std::string& line)
{
    // A line that starts with the prefix gives at least one token.
    std::vector<std::string> tokens = Tokenize(line, true);
    std::wstring text = Translated(tokens[0]);
    // Only the first token is translated; the others, such as numbers, follow it unchanged,
    // separated by single spaces.
    for (size_t i = 1; i < tokens.size(); ++i) {
        text += L" " + NarrowToWide(tokens[i]);
    }
    SetText(kStatusElement, text);
}

bool IsAsciiDigit(char c)
{
    // Also holds for bytes from 0x80 up, which are negative where char is signed and must not go
    // to isdigit unconverted.
    return c >= '0' && c <= '9';
}

}  // namespace

namespace CKest {

bool UIThread::UIThreadInternal::ProcessQueue()
{
    // A quit may be taken inside a modal loop. Without this flag Run's next call could find the
    // queue empty, answer true and keep the thread waiting.
    if (quitTaken) {
        return false;
    }
    for (;;) {
        std::string line;
        int code = m_queue->Pop(0, line);
        if (code == kQueueQuit) {
            quitTaken = true;
            PostQuitMessage(0);
            return false;
        }
        if (code != kQueueItem) {
            return true;
        }
        HandleLine(line);
    }
}

void UIThread::UIThreadInternal::HandleLine(const std::string& line)
{
    CrashIfAsked(CrashPoint::UiThread);
    // The tests run in this order, so a status text must not begin with a digit: "3 files left"
    // would set the progress to 3. Markers compared with == must be the whole line; with anything
    // after them they are shown as status text.
    if (line.empty()) {
        UiLibMainDlgSetProgressValue(0.0f);
        SetText(kPercentElement, std::wstring());
        SetText(kStatusElement, std::wstring());
    } else if (IsAsciiDigit(line[0])) {
        ShowProgress(line);
    } else if (StartsWith(line, kQuestionRegister)) {
        AskToRegister(After(line, kQuestionRegister));
    } else if (StartsWith(line, kBrowseTo)) {
        UiLibMainDlgBrowserInit();
        UiLibMainDlgBrowserNavigate(After(line, kBrowseTo).c_str());
        UiLibMainDlgSetElementState(kBrowserElement, 1);
    } else if (StartsWith(line, kReadyToPlay)) {
        UiLibMainDlgSetElementState(kPercentElement, 0);
        UiLibMainDlgSetElementState(kPlayElement, 1);
    } else if (line == kBegin || line == kAsyncOk) {
        // From here a quit lets Run return normally; "@@ASYNC_NOT_OK@@" takes that back.
        asyncOk = true;
    } else if (line == kAsyncNotOk) {
        asyncOk = false;
    } else if (StartsWith(line, kServer)) {
        if (GetClientEnvironment().acquisitionClass != kAcquisitionWithoutServerText) {
            SetText(kServerElement, NarrowToWide(After(line, kServer)));
        }
    } else if (StartsWith(line, kTokenPrefix)) {
        ShowToken(line);
    } else {
        SetText(kStatusElement, NarrowToWide(line));
    }
}

}  // namespace CKest
