// The built-in translation resource compiled into this program: read from a buffer that ends
// at a page without access, every token in every language, the fixed English texts and the
// mapping of the resource's language order to the language indexes.
#include "framework/core/Strings.h"
#include "framework/core/TranslationTable.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Checks the translations built into this program as a resource. ResourceBytes copies them out;
// one test parses that copy from a buffer that ends at a page without access, and the fixture
// loads it into the shared table for the others. Those read texts through In, which switches the
// table's language before each look-up. The tokens listed here must have a text in every language;
// TXT_AND is left out because only French has it.
const char* const kTokens[] = {
    "TXT_CANCEL_BUTTON_TEXT", "TXT_AUTOPLAY_BUTTON_TEXT", "TXT_LOWDETAIL_BUTTON_TEXT", "TXT_PLAY_BUTTON_TEXT",
    "TXT_REGISTER_YES_BUTTON_TEXT", "TXT_REGISTER_NO_BUTTON_TEXT", "TXT_REGISTER_HEADING", "TXT_REGISTER_TEXT",
    "TXT_MSG_CHECK_UPDATES", "TXT_MSG_PREPARE_LAUNCH", "TXT_MSG_INITIALIZING", "TXT_MSG_READ_UPDATE_INFO",
    "TXT_MSG_LAUNCH_ZOR", "TXT_MSG_PATCHING", "TXT_MSG_OPTIMIZING_DATA", "TXT_MSG_UPDATING_ENGINE",
    "TXT_MSG_INSTALLATION_ERROR", "TXT_MSG_INSTALL_FAILED", "TXT_MSG_NO_DIRECTX_ERROR", "TXT_NO_ERROR",
    "TXT_CANT_CONTACT_ASSET_SERVER", "TXT_FAILED_TO_SELF_UPDATE", "TXT_FAILED_TO_SELF_UPDATE_2",
    "TXT_FAILED_TO_SELF_LAUNCH", "TXT_FAILED_TO_SELF_LAUNCH_2", "TXT_MACOSX_MINREQUIREMENTS",
    "TXT_VISTA_NEEDS_ADMIN_RIGHTS", "TXT_FAILED_TO_COPY_BOOTSTRAPPER", "TXT_FAILED_TO_UPDATE_MANIFEST",
    "TXT_FAILED_TO_INIT_MANIFEST", "TXT_FAILED_TO_UPDATE_HASH_FILES", "TXT_FAILED_TO_DOWNLOAD_ALL_FILES",
    "TXT_FAILED_TO_LAUNCH_ZORGAME", "TXT_ARCHIVE_PROBLEM", "TXT_CONNECTION_OFFLINE", "TXT_NO_INTERNET",
    "TXT_NO_ZOR_SERVER", "TXT_NO_1ST_SERVER_2ND_EXISTS_BUT_NOT_UPTODATE", "TXT_INVALID_SERVER_PATH",
    "TXT_FAILED_TO_UPDATE_UI", "TXT_FAILED_TO_UPDATE_ARCHIVES", "TXT_FAILED_TO_LOAD_VALUE_FROM_INI_FILE",
    "TXT_UNKNOWN", "TXT_ERROR", "TXT_CANCELLED_YES_BUTTON_TEXT", "TXT_CANCELLED_NO_BUTTON_TEXT",
    "TXT_DOWNLOAD_CANCELLED_HEADING", "TXT_DOWNLOAD_CANCELLED_TEXT", "TXT_MSG_CLICK_PLAY", "TXT_MSG_DECOMPRESSING",
    "TXT_MSG_APPLYING_PATCH", "TXT_MSG_DOWNLOADING", "TXT_MSG_CONVERTING_ARCHIVE",
    "TXT_MUI_ZOR_FINISHPAGE_RUN_TEXT", "TXT_MUI_VELT_FINISHPAGE_RUN_TEXT", "TXT_MUI_DEDEDA_FINISHPAGE_RUN_TEXT",
    "TXT_PLAYZOR_LNK_NAME", "TXT_PLAYVELT_LNK_NAME", "TXT_PLAYDEDEDA_LNK_NAME", "TXT_MULTIPLE_INST_RUNNING",
    "TXT_NEED_MORE_RECENT_IE", "TXT_MULTIPLE_INST_SHORT", "TXT_MULTIPLE_DEDEDA_SHORT", "TXT_NEED_MORE_RECENT_DX",
    "TXT_DIRECTX_INSTALL_FAILED", "TXT_INSTALLING_CORE_FILES", "TXT_UNINSTALL_INFO", "TXT_INSTALLING_START_MENU",
    "TXT_REMOVING_KEYS", "TXT_REMOVING_FILES", "TXT_MB_PER_SEC", "TXT_KB_PER_SEC", "TXT_B_PER_SEC",
    "TXT_REMAINING_TIME", "TXT_HOURS_SHORT", "TXT_MINUTES_SHORT", "TXT_SECONDS_SHORT", "TXT_ZOR_ALREADY_RUNNING",
    "TXT_PLAY_ZOR_LITE_TITLE", "TXT_PLAY_ZOR_LITE_MESSAGE", "TXT_PLAY_ZOR_LITE_YES_PLAY",
};

// The resource's bytes, exactly as long as Windows reports.
std::string ResourceBytes()
{
    // The null module means this program itself, and the resource is found by number 200 and type
    // XML.
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(200), L"XML");
    if (!found)
        return std::string();
    // The loaded resource belongs to the module and is not freed here.
    HGLOBAL loaded = LoadResource(nullptr, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data)
        return std::string();
    // The size is passed explicitly because the resource has no closing zero to stop at.
    return std::string(static_cast<const char*>(data), SizeofResource(nullptr, found));
}

// Pages whose last usable byte lies right before a page without access.
class GuardedBuffer
{
public:
    // Places the bytes at the end of whole pages and locks the page that follows. With pages of
    // 4096 bytes, 10000 bytes need 12288 usable ones, 16384 are allocated and the data starts at
    // offset 2288. If a step fails, m_data stays null, which the caller has to check through Data.
    explicit GuardedBuffer(const std::string& bytes)
    {
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        const size_t page = system.dwPageSize;
        // Rounds up to whole pages, since protection can only be set for a page as a whole.
        const size_t usable = (bytes.size() + page - 1) / page * page;
        m_base = static_cast<char*>(VirtualAlloc(nullptr, usable + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        if (!m_base)
            return;
        DWORD old = 0;
        if (!VirtualProtect(m_base + usable, page, PAGE_NOACCESS, &old))
            return;
        // Counted back from the locked page, so that the first byte past the data is already out
        // of reach. Placed at the start instead, the data would be followed by readable filler
        // that hides an overrun.
        m_data = m_base + usable - bytes.size();
        std::memcpy(m_data, bytes.data(), bytes.size());
    }
    ~GuardedBuffer()
    {
        // MEM_RELEASE needs the address that VirtualAlloc returned and a size of 0. This also
        // frees the pages when the protection step failed.
        if (m_base)
            VirtualFree(m_base, 0, MEM_RELEASE);
    }
    // A copy would release the same pages a second time.
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    // Null when the buffer could not be set up; otherwise valid for as long as this object lives.
    const char* Data() const { return m_data; }

private:
    // Start of the whole allocation, kept apart from m_data because only this address can be
    // released.
    char* m_base = nullptr;
    // First byte of the copied data, usually somewhere inside the first page.
    char* m_data = nullptr;
};

// Loads the resource afresh for each test, so a language chosen by one test does not carry over to
// the next.
class TranslationResourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DestroyTranslationTable();
        const std::string bytes = ResourceBytes();
        ASSERT_FALSE(bytes.empty());
        ASSERT_EQ(OkLocalization, GetTranslationTable()->LoadTranslations(bytes.data(), bytes.size()));
    }
    void TearDown() override { DestroyTranslationTable(); }

    // The language stays set on the shared table after the call, so a look-up that bypasses this
    // helper uses the language of the last call.
    static std::wstring In(int32_t language, const char* token)
    {
        GetTranslationTable()->SetLanguage(language);
        return GetTranslationTable()->Translate(token);
    }
};
}

TEST(TranslationResource, ParsedFromABufferThatEndsAtAGuardPage)
{
    const std::string bytes = ResourceBytes();
    ASSERT_GT(bytes.size(), 1000u);
    // A last byte other than zero proves that the data itself holds no terminator a parser could
    // lean on.
    EXPECT_NE('\0', bytes.back());
    GuardedBuffer guarded(bytes);
    ASSERT_NE(nullptr, guarded.Data());
    DestroyTranslationTable();
    // Reading even one byte past the given size touches the locked page and stops the program with
    // an access violation.
    EXPECT_EQ(OkLocalization, GetTranslationTable()->LoadTranslations(guarded.Data(), bytes.size()));
    EXPECT_EQ(L"Error", GetTranslationTable()->Translate("TXT_ERROR"));
    // This test does not use the fixture and so has to clear the shared table itself.
    DestroyTranslationTable();
}

TEST_F(TranslationResourceTest, EveryTokenInEveryLanguage)
{
    for (const char* token : kTokens)
    {
        for (int32_t language = 0; language < kTranslationLanguageCount; ++language)
        {
            SCOPED_TRACE(testing::Message() << token << " in language " << language);
            const std::wstring text = In(language, token);
            EXPECT_FALSE(text.empty());
            // A token without a text is translated to its own name, so getting the name back means
            // that the entry is missing.
            EXPECT_NE(NarrowToWide(token), text);
            // Looks for a backslash followed by the letter n: line breaks written that way in the
            // resource must have become real ones.
            EXPECT_EQ(std::wstring::npos, text.find(L"\\n"));
        }
    }
}

TEST_F(TranslationResourceTest, AndExistsOnlyInFrench)
{
    for (int32_t language = 0; language < kTranslationLanguageCount; ++language)
    {
        SCOPED_TRACE(language);
        // In the other languages the look-up gives the token itself and does not borrow the French
        // text.
        EXPECT_EQ(language == LanguageFrench ? L"et" : L"TXT_AND", In(language, "TXT_AND"));
    }
}

TEST_F(TranslationResourceTest, FixedEnglishTexts)
{
    // The wording is compared exactly, line breaks included, so a changed English text in the
    // resource needs the same change here.
    const struct
    {
        const char* token;
        const wchar_t* text;
    } rows[] = {
        {"TXT_MSG_INITIALIZING", L"Initializing..."},
        {"TXT_MSG_CHECK_UPDATES", L"Checking for updates..."},
        {"TXT_MSG_READ_UPDATE_INFO", L"Reading update information..."},
        {"TXT_MSG_PATCHING", L"Patching..."},
        {"TXT_MSG_OPTIMIZING_DATA", L"Optimizing data"},
        {"TXT_MSG_PREPARE_LAUNCH", L"Preparing to launch..."},
        {"TXT_ERROR", L"Error"},
        {"TXT_UNKNOWN", L"Unknown"},
        {"TXT_NO_ERROR", L"Not used"},
        {"TXT_INVALID_SERVER_PATH", L"Failed to communicate with asset server."},
        {"TXT_CANT_CONTACT_ASSET_SERVER", L"Unable to contact ZOR's data servers\nPlease try again in a short time."},
        {"TXT_FAILED_TO_SELF_UPDATE", L"Unable to contact ZOR's servers (Failed to update)"},
        {"TXT_FAILED_TO_SELF_UPDATE_2", L"Unable to get an up-to-date ZOR executable"},
        {"TXT_FAILED_TO_SELF_LAUNCH", L"Unable to launch bootstrapper"},
        {"TXT_FAILED_TO_SELF_LAUNCH_2", L"Unable to launch bootstrapper"},
        {"TXT_VISTA_NEEDS_ADMIN_RIGHTS", L"ZOR needs to be updated. Please Run ZOR as an administrator.\n"
                                         L"(Right click the ZOR shortcut and choose 'Run as administrator')"},
        {"TXT_FAILED_TO_COPY_BOOTSTRAPPER", L"ZOR was unable to update itself.\nPlease contact ZOR customer support."},
        {"TXT_FAILED_TO_UPDATE_MANIFEST", L"Unable to contact ZOR's servers (manifest file lock)"},
        {"TXT_FAILED_TO_INIT_MANIFEST", L"Unable to initialize manifest file"},
        {"TXT_FAILED_TO_UPDATE_HASH_FILES", L"Failed to get latest information\nPlease try again in a short time."},
        {"TXT_FAILED_TO_DOWNLOAD_ALL_FILES",
         L"Failed to download all necessary files\nPlease try again in a short time."},
        {"TXT_FAILED_TO_LAUNCH_ZORGAME",
         L"Unable to launch main poker application.\nPlease try starting ZOR again."},
        {"TXT_ARCHIVE_PROBLEM", L"Problem found with file system\nPlease contact ZOR customer support."},
        {"TXT_CONNECTION_OFFLINE",
         L"Internet connection is set to work offline\nPlease Enable your internet connection"},
        {"TXT_NO_INTERNET",
         L"ZOR cannot access the internet.\nPlease check your internet connection settings, and try again."},
        {"TXT_NO_ZOR_SERVER", L"The ZOR site appears to be down.\nPlease contact ZOR for support."},
        {"TXT_NO_1ST_SERVER_2ND_EXISTS_BUT_NOT_UPTODATE",
         L"Primary asset server is not responding.\nPlease contact ZOR customer support."},
        {"TXT_FAILED_TO_UPDATE_UI", L"Failed to download all necessary files\nPlease try again in a short time."},
        {"TXT_FAILED_TO_UPDATE_ARCHIVES",
         L"Failed to download all necessary files\nPlease try again in a short time."},
        {"TXT_FAILED_TO_LOAD_VALUE_FROM_INI_FILE",
         L"Failed to load values from initialisation file.\nPlease contact ZOR customer support."},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.token);
        EXPECT_EQ(std::wstring(row.text), In(LanguageEnglish, row.token));
    }
}

TEST_F(TranslationResourceTest, LanguageIndexesFollowTheTableNotTheResourceOrder)
{
    // Each row ties a language constant to a word from that language, so texts filed under the
    // wrong index are noticed. The Russian words are written as character codes, which keeps them
    // independent of the source file's encoding.
    const struct
    {
        int32_t language;
        const wchar_t* error;
    } rows[] = {
        {LanguageEnglish, L"Error"},
        {LanguageFrench, L"Erreur"},
        {LanguageItalian, L"Errore"},
        {LanguageGerman, L"Fehler"},
        {LanguageDutch, L"Fout"},
        {LanguageSpanish, L"Error"},
        {LanguageRussian, L"\x041e\x0448\x0438\x0431\x043a\x0430"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.language);
        EXPECT_EQ(std::wstring(row.error), In(row.language, "TXT_ERROR"));
    }
    EXPECT_EQ(L"Annuleren", In(LanguageDutch, "TXT_CANCEL_BUTTON_TEXT"));
    // Spanish and English share the word Error, so the rows above cannot tell those two apart;
    // this text can.
    EXPECT_EQ(L"Cancelar", In(LanguageSpanish, "TXT_CANCEL_BUTTON_TEXT"));
    EXPECT_EQ(L"\x041e\x0442\x043c\x0435\x043d\x0430", In(LanguageRussian, "TXT_CANCEL_BUTTON_TEXT"));
}
