// Registered result codes with an optional chain of detail texts and causes; values are
// owned by whoever holds them, the registry is filled during static initialisation only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class ErrorCode;

// One level of detail of a failure: a free text and, optionally, the lower-level cause.
// Owned by exactly one ErrorCode; owns its cause.
class ErrorDetail
{
public:
    ErrorDetail(const std::string& text, const ErrorCode* cause);
    ~ErrorDetail();

    ErrorDetail(const ErrorDetail&) = delete;
    ErrorDetail& operator=(const ErrorDetail&) = delete;

    // Deep copy: a new record with the text and a new copy of the whole cause chain.
    ErrorDetail* Clone() const;

    const std::string& Text() const { return m_text; }
    const ErrorCode* Cause() const { return m_cause; }

private:
    ErrorCode* m_cause;
    std::string m_text;
};

// A signed 32-bit result code (negative is failure) with an optional owned detail chain.
class ErrorCode
{
public:
    // Registering constructor, meant for static constants only.
    ErrorCode(const char* message, bool isFailure);
    ErrorCode(const ErrorCode& other);
    ErrorCode& operator=(const ErrorCode& other);
    ~ErrorCode();

    // This code with a fresh detail; a detail this value carries is not carried over.
    ErrorCode WithDetail(const std::string& text) const;
    ErrorCode WithDetailAndCause(const std::string& text, const ErrorCode& cause) const;

    // The chain as text: "detail (message)" per level, levels joined by "\n -> ".
    std::string ToString() const;

    int32_t Code() const { return m_code; }
    bool IsSuccess() const { return m_code >= 0; }
    bool IsFailure() const { return m_code < 0; }
    const ErrorDetail* Detail() const { return m_detail; }

    bool operator==(const ErrorCode& other) const { return m_code == other.m_code; }
    bool operator!=(const ErrorCode& other) const { return m_code != other.m_code; }

private:
    ErrorCode(int32_t code, ErrorDetail* detail);

    int32_t m_code;
    ErrorDetail* m_detail;
};

// The process-wide map from code to registered message text.
class ErrorCodeRegistry
{
public:
    // Derives the code of a message, records the message under it and returns the code.
    static int32_t Register(const std::string& message, bool isFailure);
    // The registered text of a code, or "<Unknown error code>".
    static std::string MessageOf(int32_t code);
private:
    static std::map<int32_t, std::string>& Entries();
};

extern const char g_unknownErrorCodeText[];

extern const ErrorCode ResultSuccess;
extern const ErrorCode ResultFailure;
