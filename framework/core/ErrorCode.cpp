// Result codes: code derivation, the registry and the owned detail chains.
#include "framework/core/ErrorCode.h"

// Turns messages into numeric result codes and keeps a code together with an owned chain of
// explanations. Constructing a constant registers its message under a derived code; values made
// from it reuse the number, and ToString looks the message up again. An ErrorCode may own an
// ErrorDetail, which may own a further ErrorCode as its cause, so copying and deleting walk the
// whole chain.
const char g_unknownErrorCodeText[] = "<Unknown error code>";

const ErrorCode ResultSuccess("Success", false);
const ErrorCode ResultFailure("Failure", true);

namespace
{
const uint32_t kCodeMultiplier = 0x7FF986A3u;

// The code of a message: the fixed codes of "Success" and "Failure", otherwise a byte hash
// made non-negative and then negated for a failure (all in wrapping 32-bit arithmetic).
int32_t DeriveCode(const std::string& message, bool isFailure)
{
    if (message == "Success")
        return 0;
    if (message == "Failure")
        return -1;
    uint32_t h = 0;
    // For "A" the hash is 65, so the code is 65, or -65 for a failure.
    for (unsigned char b : message)
        h = h * kCodeMultiplier + b;
    if (static_cast<int32_t>(h) < 0)
        h = 0u - h;
    if (isFailure)
        h = 0u - h;
    return static_cast<int32_t>(h);
}
}

std::map<int32_t, std::string>& ErrorCodeRegistry::Entries()
{
    // A local static is created at the first call, so constants in other source files can register
    // whatever the order of static initialisation.
    static std::map<int32_t, std::string> entries;
    return entries;
}

int32_t ErrorCodeRegistry::Register(const std::string& message, bool isFailure)
{
    const int32_t code = DeriveCode(message, isFailure);
    // If two messages give the same code, the later text replaces the earlier one.
    Entries()[code] = message;
    return code;
}

std::string ErrorCodeRegistry::MessageOf(int32_t code)
{
    const std::map<int32_t, std::string>& entries = Entries();
    auto it = entries.find(code);
    return it == entries.end() ? std::string(g_unknownErrorCodeText) : it->second;
}

ErrorDetail::ErrorDetail(const std::string& text, const ErrorCode* cause)
    : m_cause(cause ? new ErrorCode(*cause) : nullptr), m_text(text)
{
}

ErrorDetail::~ErrorDetail()
{
    delete m_cause;
}

ErrorDetail* ErrorDetail::Clone() const
{
    return new ErrorDetail(m_text, m_cause);
}

ErrorCode::ErrorCode(const char* message, bool isFailure)
    : m_code(ErrorCodeRegistry::Register(message, isFailure)), m_detail(nullptr)
{
}

ErrorCode::ErrorCode(int32_t code, ErrorDetail* detail) : m_code(code), m_detail(detail)
{
}

ErrorCode::ErrorCode(const ErrorCode& other)
    : m_code(other.m_code), m_detail(other.m_detail ? other.m_detail->Clone() : nullptr)
{
}

ErrorCode& ErrorCode::operator=(const ErrorCode& other)
{
    if (this == &other)
        return *this;
    // Copy before freeing: other may live inside the chain being replaced.
    ErrorDetail* copy = other.m_detail ? other.m_detail->Clone() : nullptr;
    const int32_t code = other.m_code;
    delete m_detail;
    m_detail = copy;
    m_code = code;
    return *this;
}

ErrorCode::~ErrorCode()
{
    delete m_detail;
}

ErrorCode ErrorCode::WithDetail(const std::string& text) const
{
    return ErrorCode(m_code, new ErrorDetail(text, nullptr));
}

ErrorCode ErrorCode::WithDetailAndCause(const std::string& text, const ErrorCode& cause) const
{
    // The detail copies cause with its chain, so the caller's object may go away afterwards.
    return ErrorCode(m_code, new ErrorDetail(text, &cause));
}

std::string ErrorCode::ToString() const
{
    std::string s = ErrorCodeRegistry::MessageOf(m_code);
    if (m_detail)
    {
        // ResultFailure with the detail "no disk" prints "no disk (Failure)"; an empty detail
        // leaves the bare message.
        if (!m_detail->Text().empty())
            s = m_detail->Text() + " (" + s + ")";
        if (m_detail->Cause())
            s += "\n -> " + m_detail->Cause()->ToString();
    }
    return s;
}
