// The fatal-error table, the server number of the message and the texts and mutex name of the
// single-instance check, checked against tables written out here.
#include "bootstrap/FatalError.h"
#include "bootstrap/SingleInstance.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Compares the launcher's error table, its message texts and the second-copy notice with values
// spelled out here, so a change on either side shows up as a failure. The table test walks the
// codes in order and then tries codes outside the range. The text tests build messages with no
// translations loaded, which makes the tokens themselves visible. The last tests cover the notice
// for each language number and the mutex name.
TEST(FatalErrorTable, EveryCodeHasItsTokenAndCheck)
{
    struct Row {
        bool check;
        const char* token;
    };
    // A row's position is its code, so the order matters. Codes 4 and 22 share one token on
    // purpose of this table, so a token alone does not identify a code.
    const Row rows[kErrorTableSize] = {
        {true, "TXT_NO_ERROR"},
        {true, "TXT_CANT_CONTACT_ASSET_SERVER"},
        {true, "TXT_FAILED_TO_SELF_UPDATE"},
        {true, "TXT_FAILED_TO_SELF_UPDATE_2"},
        {false, "TXT_FAILED_TO_SELF_LAUNCH"},
        {false, "TXT_FAILED_TO_SELF_LAUNCH_2"},
        {false, "TXT_VISTA_NEEDS_ADMIN_RIGHTS"},
        {false, "TXT_FAILED_TO_COPY_BOOTSTRAPPER"},
        {true, "TXT_FAILED_TO_UPDATE_MANIFEST"},
        {false, "TXT_FAILED_TO_INIT_MANIFEST"},
        {true, "TXT_FAILED_TO_UPDATE_HASH_FILES"},
        {true, "TXT_FAILED_TO_DOWNLOAD_ALL_FILES"},
        {false, "TXT_FAILED_TO_LAUNCH_ZORGAME"},
        {false, "TXT_ARCHIVE_PROBLEM"},
        {false, "TXT_CONNECTION_OFFLINE"},
        {false, "TXT_NO_INTERNET"},
        {false, "TXT_NO_ZOR_SERVER"},
        {false, "TXT_NO_1ST_SERVER_2ND_EXISTS_BUT_NOT_UPTODATE"},
        {false, "TXT_INVALID_SERVER_PATH"},
        {true, "TXT_FAILED_TO_UPDATE_UI"},
        {true, "TXT_FAILED_TO_UPDATE_ARCHIVES"},
        {false, "TXT_FAILED_TO_LOAD_VALUE_FROM_INI_FILE"},
        {false, "TXT_FAILED_TO_SELF_LAUNCH"},
        {false, "TXT_MACOSX_MINREQUIREMENTS"},
        {true, "TXT_UNKNOWN"},
    };
    for (int code = 0; code < kErrorTableSize; ++code) {
        const ErrorTableEntry& entry = FindErrorEntry(code);
        EXPECT_EQ(entry.code, code);
        EXPECT_EQ(entry.checkConnectivity, rows[code].check) << code;
        EXPECT_STREQ(entry.token, rows[code].token) << code;
    }
    // -1 and 25 lie just outside the table at either end. The smallest int is written as a
    // subtraction because 2147483648 does not fit an int literal.
    for (int code : {-1, 25, 1000, -2147483647 - 1}) {
        EXPECT_EQ(FindErrorEntry(code).code, kUnknownErrorCode) << code;
    }
}

TEST(FatalErrorText, ServerNumberFromTheFirstDigit)
{
    struct Row {
        const wchar_t* id;
        int number;
    };
    // The first run of digits counts and the rest is ignored, so "a10b20" gives 10. The hyphen in
    // "x-3" is not a sign, "007" is read as decimal 7, and an id without digits gives 0.
    const Row rows[] = {
        {L"", 0}, {L"none", 0}, {L"7", 7}, {L"server12", 12}, {L"a10b20", 10}, {L"x-3", 3}, {L"007", 7},
    };
    for (const Row& row : rows) {
        // Prints the pointer because the wide text cannot go to the narrow message stream as text.
        EXPECT_EQ(ServerNumberFromId(row.id), row.number) << static_cast<const void*>(row.id);
    }
}

TEST(FatalErrorText, TokensStandForThemselvesWithoutATable)
{
    EXPECT_EQ(GetErrorCaption(), L"TXT_ERROR");
    EXPECT_EQ(GetErrorText(13), L"TXT_ERROR (13) server 0:\nTXT_ARCHIVE_PROBLEM");
    EXPECT_EQ(GetErrorText(22), L"TXT_ERROR (22) server 0:\nTXT_FAILED_TO_SELF_LAUNCH");
    // An unknown code keeps its own number in the message; only the token falls back to the
    // unknown one.
    EXPECT_EQ(GetErrorText(99), L"TXT_ERROR (99) server 0:\nTXT_UNKNOWN");
}

TEST(SecondCopyText, ByLanguageNumber)
{
    const std::wstring english = L"Another instance of ZOR is already running";
    EXPECT_EQ(std::wstring(AnotherInstanceText(0)), english);
    EXPECT_EQ(std::wstring(AnotherInstanceText(1)), L"Une autre instance de ZOR est d\u00e9j\u00e0 en cours d'ex\u00e9cution.");
    EXPECT_EQ(std::wstring(AnotherInstanceText(2)), L"Un'altra istanza di ZOR \u00e8 gi\u00e0 in esecuzione");
    EXPECT_EQ(std::wstring(AnotherInstanceText(3)), L"Eine andere Instanz von ZOR l\u00e4uft bereits");
    EXPECT_EQ(std::wstring(AnotherInstanceText(4)), L"Een ander voorbeeld van ZOR is al actief is");
    EXPECT_EQ(std::wstring(AnotherInstanceText(5)), L"La aplicaci\u00f3n ZOR ya est\u00e1 en uso");
    // Letters outside ASCII are written as escapes, so the comparison does not depend on the
    // encoding this source is read in.
    EXPECT_EQ(std::wstring(AnotherInstanceText(6)),
              L"\u0414\u0440\u0443\u0433\u043e\u0439 \u043f\u0440\u0438\u043c\u0435\u0440 ZOR "
              L"\u0443\u0436\u0435 \u0437\u0430\u043f\u0443\u0449\u0435\u043d");
    // Numbers past the last translation, and negative ones, fall back to English.
    for (int language : {7, 8, 100, -1}) {
        EXPECT_EQ(std::wstring(AnotherInstanceText(language)), english) << language;
    }
}

TEST(SecondCopyText, MutexName)
{
    // Copies of the program find each other only through an identical name, so changing it would
    // let old and new copies run side by side. The "Global" prefix makes the mutex visible across
    // Windows sessions.
    EXPECT_EQ(std::wstring(kInstanceMutexName), L"Global\\{1B6F8B21-B184-4aeb-B493-5EDDD6413E6B}");
}

}  // namespace
