// Choice of the language from LangId2 and LangId under each hood, and the hoods' allowed
// languages.
#include "RegistryFixture.h"

#include "framework/core/ClientEnvironment.h"
#include "framework/core/TranslationLanguage.h"

#include <optional>

namespace
{
class LanguageChoiceTest : public ZorKeyTest
{
protected:
    // The hood lives in the process-wide client environment, which removing registry values
    // wouldn't reset, so it is put back here for the tests that follow.
    void TearDown() override
    {
        GetClientEnvironment().hood = HoodDefault;
        ZorKeyTest::TearDown();
    }
};
}

TEST_F(LanguageChoiceTest, AllowedLanguagesPerHood)
{
    const struct
    {
        int32_t hood;
        // Position is the language index plus one, so the first and last entries stand for -1 and
        // 7, just outside the range 0 to 6, and are refused under each hood. The French row
        // therefore allows 0 and 1, the Italian row 0 and 2.
        bool allowed[9];  // indexes -1 to 7
    } cases[] = {
        {HoodDefault, {false, true, true, false, true, true, true, true, false}},
        {HoodFrench, {false, true, true, false, false, false, false, false, false}},
        {HoodItalian, {false, true, false, true, false, false, false, false, false}},
    };
    for (const auto& c : cases)
    {
        GetClientEnvironment().hood = c.hood;
        for (int32_t index = -1; index <= 7; ++index)
        {
            SCOPED_TRACE(testing::Message() << "hood " << c.hood << " index " << index);
            EXPECT_EQ(c.allowed[index + 1], IsLanguageAllowed(index));
        }
    }
}

// A readable LangId2 decides alone; LangId counts only when LangId2 is missing or unreadable. A
// refused language becomes French under the French hood and English under the others. So LangId2 =
// 7 with LangId = 3 gives English, not German. Letters read as 0, which is English and allowed
// under the French hood, so that row expects English and not the French fallback.
TEST_F(LanguageChoiceTest, RegistryAndHoodChooseTheLanguage)
{
    // An empty optional means the value isn't stored at all. BinaryValue({}) is different: the
    // value exists but holds no bytes.
    typedef std::optional<RegistryFixtureValue> Value;
    const struct
    {
        const char* name;
        int32_t hood;
        Value langId2;
        Value langId;
        int32_t language;
    } cases[] = {
        {"Italian market refuses French", HoodItalian, DwordValue(1), {}, LanguageEnglish},
        {"French market refuses Dutch", HoodFrench, DwordValue(4), {}, LanguageFrench},
        {"default market refuses Italian", HoodDefault, DwordValue(2), {}, LanguageEnglish},
        {"nothing, default market", HoodDefault, {}, {}, LanguageEnglish},
        {"nothing, Italian market", HoodItalian, {}, {}, LanguageEnglish},
        {"nothing, French market", HoodFrench, {}, {}, LanguageFrench},
        {"LangId2 out of range hides LangId", HoodDefault, DwordValue(7), DwordValue(3), LanguageEnglish},
        {"letters read as 0", HoodDefault, WideValue(REG_SZ, L"abc"), {}, LanguageEnglish},
        {"letters read as 0 in the French market", HoodFrench, WideValue(REG_SZ, L"abc"), {}, LanguageEnglish},
        {"LangId when LangId2 is missing", HoodDefault, {}, DwordValue(3), LanguageGerman},
        {"LangId2 as text", HoodDefault, WideValue(REG_SZ, L"6"), {}, LanguageRussian},
        {"LangId2 before LangId", HoodDefault, DwordValue(5), DwordValue(3), LanguageSpanish},
        {"Italian in the Italian market", HoodItalian, DwordValue(2), {}, LanguageItalian},
        {"Dutch", HoodDefault, DwordValue(4), {}, LanguageDutch},
        {"unreadable LangId2 falls back to LangId", HoodFrench, BinaryValue({}), DwordValue(1), LanguageFrench},
        {"LangId2 reading as -1", HoodDefault, DwordValue(0xFFFFFFFFu), {}, LanguageEnglish},
        {"LangId not allowed", HoodItalian, {}, DwordValue(6), LanguageEnglish},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Drops both values of the previous case, since a leftover LangId2 would hide this row's
        // LangId.
        RemoveKey();
        if (c.langId2)
            Store(L"LangId2", *c.langId2);
        if (c.langId)
            Store(L"LangId", *c.langId);
        // Set directly because the environment reads the hood from the registry only on its first
        // access, so storing another Hood value would change nothing here.
        GetClientEnvironment().hood = c.hood;
        EXPECT_EQ(c.language, ReadLanguageId());
    }
}
