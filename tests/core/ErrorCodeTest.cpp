// Tests of result codes: code derivation, registration, chained text, copies and assignment.
#include "framework/core/ErrorCode.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace
{
// These four values serve several tests below. Constructing one registers its text, which is why
// MessageOf can find the text of TestOuter although no test registers it by hand. Three carry the
// failure sense and TestNote the success sense. Their texts must stay different from one another,
// since equality compares codes and a code comes from the text and the sense.
const ErrorCode TestOuter("Test outer failure", true);
const ErrorCode TestMiddle("Test middle failure", true);
const ErrorCode TestInner("Test inner failure", true);
const ErrorCode TestNote("Test note", false);

// One row of the derivation table: Register(message, isFailure) must return code. The code is
// signed because the sense is carried in the sign.
struct CodeCase
{
    const char* message;
    bool isFailure;
    int32_t code;
};

// Expected codes worked out by hand from the byte hash (multiplier 0x7FF986A3).
const CodeCase kCodeCases[] = {
    {"abc", false, 1655766542},
    {"abc", true, -1655766542},
    {"a", false, 97},
    {"a", true, -97},
    {"", false, 0},
    {"", true, 0},
    {"Success", false, 0},
    {"Success", true, 0},
    {"Failure", false, -1},
    {"Failure", true, -1},
    // The raw hash of this text is 0x80000000, which stays INT_MIN in both senses.
    {"flonwbae", false, INT_MIN},
    {"flonwbae", true, INT_MIN},
    // A raw hash with the top bit set (0x9C41FD34) is negated first.
    {"yizpiyyc", false, 1673396940},
    {"yizpiyyc", true, -1673396940},
    // Case is not folded, and bytes are taken unsigned.
    {"ABC", false, 1635562578},
    {"success", true, -376767687},
    {"\xff\x01\x80", true, -2065712218},
};
}

// The hash starts at 0 and takes hash * multiplier + byte, modulo 2^32. For "abc" it runs 97,
// 2106328101, 2639200754. The last value has its top bit set, so it is negated to 1655766542 for
// the success sense, and the failure sense flips the sign to -1655766542. "Success" and "Failure"
// keep 0 and -1 whichever sense is asked for.
TEST(ErrorCodeRegistry, DerivesCodesFromMessageBytes)
{
    for (const CodeCase& c : kCodeCases)
        EXPECT_EQ(ErrorCodeRegistry::Register(c.message, c.isFailure), c.code) << c.message << " " << c.isFailure;
}

// Zero counts as success and -1 as failure. A value without a detail prints its bare message.
TEST(ErrorCodeRegistry, GenericConstants)
{
    EXPECT_EQ(ResultSuccess.Code(), 0);
    EXPECT_EQ(ResultFailure.Code(), -1);
    EXPECT_TRUE(ResultSuccess.IsSuccess());
    EXPECT_TRUE(ResultFailure.IsFailure());
    EXPECT_EQ(ResultSuccess.ToString(), "Success");
    EXPECT_EQ(ResultFailure.ToString(), "Failure");
}

// One text registered in both senses fills two entries with opposite codes, and both lead back to
// the same text without a mark of the sense.
TEST(ErrorCodeRegistry, MessagesOfRegisteredAndUnknownCodes)
{
    const int32_t success = ErrorCodeRegistry::Register("Test both senses", false);
    const int32_t failure = ErrorCodeRegistry::Register("Test both senses", true);
    EXPECT_EQ(success, -failure);
    // Equality with the negated code would also hold if both codes were 0, so the sign is checked
    // separately.
    EXPECT_GT(success, 0);
    EXPECT_EQ(ErrorCodeRegistry::MessageOf(success), "Test both senses");
    EXPECT_EQ(ErrorCodeRegistry::MessageOf(failure), "Test both senses");
    EXPECT_EQ(ErrorCodeRegistry::MessageOf(TestOuter.Code()), "Test outer failure");

    // No text of this program has these codes.
    EXPECT_EQ(ErrorCodeRegistry::MessageOf(-12345), "<Unknown error code>");
    EXPECT_EQ(ErrorCodeRegistry::MessageOf(7), "<Unknown error code>");
}

// Registering a second text under a taken code replaces the first text. The registry is shared by
// the whole program, so this test registers "yizpiyyc" itself before looking it up and does not
// depend on which tests ran earlier. Both texts have the code -1673396940 in the failure sense.
TEST(ErrorCodeRegistry, LastRegistrationOfACodeWins)
{
    // Two texts with the same code.
    const int32_t first = ErrorCodeRegistry::Register("yizpiyyc", true);
    EXPECT_EQ(ErrorCodeRegistry::MessageOf(first), "yizpiyyc");
    const int32_t second = ErrorCodeRegistry::Register("prgslnnn", true);
    EXPECT_EQ(first, second);
    EXPECT_EQ(ErrorCodeRegistry::MessageOf(first), "prgslnnn");
}

// Negating 0x80000000 in 32 bits gives the same value again. The success sense therefore cannot
// make this code positive, and a negative code reads as a failure.
TEST(ErrorCode, IntMinCodeIsAFailureEvenAsSuccess)
{
    const ErrorCode odd("flonwbae", false);
    EXPECT_EQ(odd.Code(), INT_MIN);
    EXPECT_TRUE(odd.IsFailure());
}

// A detail goes in front with the message in parentheses, while an empty detail leaves the message
// bare. A cause follows on a new line after " -> " and is printed by the same rule, so chains nest
// to their full depth. A success value is printed as a cause too.
TEST(ErrorCode, ChainedText)
{
    struct TextCase
    {
        // Held by value, because the rows are built from temporaries that end with the
        // initialization of the array.
        ErrorCode value;
        const char* text;
    };
    const TextCase cases[] = {
        {TestOuter, "Test outer failure"},
        {TestOuter.WithDetail(""), "Test outer failure"},
        {TestOuter.WithDetail("Tick failed:"), "Tick failed: (Test outer failure)"},
        {TestOuter.WithDetailAndCause("", TestInner), "Test outer failure\n -> Test inner failure"},
        {TestOuter.WithDetailAndCause("Reading:", TestInner.WithDetail("gone")),
         "Reading: (Test outer failure)\n -> gone (Test inner failure)"},
        {TestOuter.WithDetailAndCause("a", TestMiddle.WithDetailAndCause("b", TestInner.WithDetail("c"))),
         "a (Test outer failure)\n -> b (Test middle failure)\n -> c (Test inner failure)"},
        {TestNote.WithDetailAndCause("x", ResultSuccess), "x (Test note)\n -> Success"},
        {ResultFailure.WithDetailAndCause("", ErrorCode(TestOuter)), "Failure\n -> Test outer failure"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(c.value.ToString(), c.text);
}

// WithDetail keeps the code of the value it is called on but starts a new detail. Both "first" and
// the TestInner cause are gone from the result, while wrapped itself stays as it was and can be
// used again below.
TEST(ErrorCode, WithDetailReplacesTheDetailAndItsCause)
{
    const ErrorCode wrapped = TestOuter.WithDetailAndCause("first", TestInner);
    const ErrorCode rewrapped = wrapped.WithDetail("second");
    EXPECT_EQ(rewrapped.Code(), TestOuter.Code());
    EXPECT_EQ(rewrapped.ToString(), "second (Test outer failure)");
    EXPECT_EQ(rewrapped.Detail()->Cause(), nullptr);

    const ErrorCode recaused = wrapped.WithDetailAndCause("third", TestMiddle);
    EXPECT_EQ(recaused.ToString(), "third (Test outer failure)\n -> Test middle failure");
}

TEST(ErrorCode, CopyIsDeepAndOutlivesTheOriginal)
{
    // The value lives on the heap so that it can be destroyed halfway through, while its copies
    // are still in use.
    std::unique_ptr<ErrorCode> original(new ErrorCode(
        TestOuter.WithDetailAndCause("a", TestMiddle.WithDetailAndCause("b", TestInner.WithDetail("c")))));
    const std::string text = original->ToString();
    ErrorCode copy(*original);
    // Starting from another value makes the later line run the assignment operator; an initializer
    // would run the copy constructor again.
    ErrorCode assigned = ResultSuccess;
    assigned = *original;
    // The addresses are compared while the original still exists, since freed memory may be handed
    // out again. Checking the detail, its cause and the cause's detail shows that no level of the
    // chain is shared.
    EXPECT_NE(copy.Detail(), original->Detail());
    EXPECT_NE(copy.Detail()->Cause(), original->Detail()->Cause());
    EXPECT_NE(copy.Detail()->Cause()->Detail(), original->Detail()->Cause()->Detail());
    original.reset();
    EXPECT_EQ(copy.ToString(), text);
    EXPECT_EQ(assigned.ToString(), text);
    EXPECT_EQ(copy, TestOuter);
}

// An assignment that released its own detail before copying would read freed text here.
TEST(ErrorCode, SelfAssignmentLeavesTheValueUnchanged)
{
    ErrorCode value = TestOuter.WithDetailAndCause("a", TestInner.WithDetail("b"));
    const std::string text = value.ToString();
    ErrorCode& alias = value;
    value = alias;
    EXPECT_EQ(value.ToString(), text);
}

// The source is part of the destination: it sits in the detail that the assignment replaces. The
// new content must be copied out before the old detail is released. The chain a, b, c loses its
// head twice, leaving b with c, then c alone.
TEST(ErrorCode, AssignmentFromItsOwnCause)
{
    ErrorCode value =
        TestOuter.WithDetailAndCause("a", TestMiddle.WithDetailAndCause("b", TestInner.WithDetail("c")));
    value = *value.Detail()->Cause();
    EXPECT_EQ(value.Code(), TestMiddle.Code());
    EXPECT_EQ(value.ToString(), "b (Test middle failure)\n -> c (Test inner failure)");

    value = *value.Detail()->Cause();
    EXPECT_EQ(value.Code(), TestInner.Code());
    EXPECT_EQ(value.ToString(), "c (Test inner failure)");
}

// Details play no part in equality, but the sense does: the same text as a success has the
// opposite sign and so differs from TestOuter.
TEST(ErrorCode, ComparisonIsByCode)
{
    EXPECT_EQ(TestOuter.WithDetail("x"), TestOuter.WithDetail("y"));
    EXPECT_NE(TestOuter, TestInner);
    EXPECT_EQ(ErrorCode("Test outer failure", true), TestOuter);
    EXPECT_NE(ErrorCode("Test outer failure", false), TestOuter);
}
