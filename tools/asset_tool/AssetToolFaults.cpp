// The counting file system and its file wrapper.
#include "AssetToolFaults.h"

#include <windows.h>

#include "framework/core/Strings.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Exit code of a run ended on purpose after the K-th operation.
constexpr UINT kCrashExitCode = 77;

// Wraps a file opened for writing so that its writes reach the owner's counter and log, while the
// other calls go straight to the inner file. The owner must outlive each wrapper, since the
// wrapper keeps a bare pointer to it.
class CountingFile : public CKest::IFile {
public:
    CountingFile(CKest::IFile* inner, CountingFileSystem* owner, const std::string& path, const char* cutKind)
        : m_inner(inner), m_owner(owner), m_path(path), m_cutKind(cutKind)
    {
    }

    int32_t Read(void* buffer, int32_t length) override { return m_inner->Read(buffer, length); }
    // The inner write comes first, then the log line, then the count. A crash at this operation
    // therefore leaves both the bytes handed over and the line that describes them.
    int32_t Write(const void* buffer, int32_t length) override
    {
        // CutWrite is asked first because asking also advances its counter. A chosen write of 1000
        // bytes passes on 500 and returns what the inner file took of those; a one-byte write is
        // not halved, as that would give zero.
        const int32_t wanted = m_owner->CutWrite(m_cutKind) && length > 1 ? length / 2 : length;
        const int32_t written = m_inner->Write(buffer, wanted);
        m_owner->Note("write", m_path);
        m_owner->Count();
        return written;
    }
    // Ends the wrapper's life as well as the inner file's use, so the pointer must not be touched
    // afterwards. The private destructor keeps callers from deleting it directly.
    void Close() override
    {
        m_inner->Close();
        delete this;
    }
    bool Eof() override { return m_inner->Eof(); }
    int32_t Tell() override { return m_inner->Tell(); }
    int32_t Seek(int32_t offset, int32_t origin) override { return m_inner->Seek(offset, origin); }
    int32_t Size() override { return m_inner->Size(); }
    bool Flush() override
    {
        // A flush is logged only when it succeeded, and it does not advance the operation count,
        // so it can't be a crash point.
        const bool flushed = m_inner->Flush();
        if (flushed) {
            m_owner->Note("flush", m_path);
        }
        return flushed;
    }
    DateTime GetModificationTime() override { return m_inner->GetModificationTime(); }

    CKest::IFile* Inner() const { return m_inner; }

private:
    ~CountingFile() override = default;

    CKest::IFile* m_inner;
    CountingFileSystem* m_owner;
    std::string m_path;
    std::string m_cutKind;
};

bool EndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

CountingFileSystem::CountingFileSystem(int64_t crashAfter, const std::string& failOp, const std::string& opLog)
    : m_crashAfter(crashAfter)
{
    if (!opLog.empty()) {
        m_opLog = _wfopen(Utf8ToWide(opLog).c_str(), L"wb");
    }
    // "write:3" gives the kind "write" and the count 3. Without a colon the kind stays empty and
    // matches no operation; a count that is not a number reads as 0, which fails nothing because
    // the counters start at 1.
    const size_t colon = failOp.find(':');
    if (colon != std::string::npos) {
        m_failKind = failOp.substr(0, colon);
        m_failCount = std::strtoll(failOp.c_str() + colon + 1, nullptr, 10);
    }
}

CountingFileSystem::~CountingFileSystem()
{
    if (m_opLog != nullptr) {
        std::fclose(m_opLog);
    }
}

void CountingFileSystem::Note(const char* operation, const std::string& path, const std::string& other)
{
    if (m_opLog == nullptr) {
        return;
    }
    // One lock covers both the print and the flush, so lines from different threads don't mix.
    ScopedLock lock(m_opLogLock);
    std::fprintf(m_opLog, "%s %s%s%s\n", operation, path.c_str(), other.empty() ? "" : " ", other.c_str());
    // Flushed per line because the process may be terminated in Count, which would discard
    // whatever stdio still buffers.
    std::fflush(m_opLog);
}

void CountingFileSystem::Count()
{
    // The atomic increment gives each caller its own number. With a crash point of 3, the first
    // two operations return and the third ends the process.
    const int64_t done = ++m_operations;
    if (m_crashAfter > 0 && done >= m_crashAfter) {
        std::fprintf(stderr, "asset_tool: crash point %lld\n", static_cast<long long>(done));
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), kCrashExitCode);
    }
}

bool CountingFileSystem::CutWrite(const std::string& kind)
{
    // The order of the tests matters: m_writes advances only for writes of the chosen kind. With
    // "write:2", writes to other files leave the counter alone and the second matching one is cut,
    // once.
    return !kind.empty() && m_failKind == kind && ++m_writes == m_failCount;
}

bool CountingFileSystem::FailMove()
{
    // Unlike CutWrite this fails a whole run of calls: with "move:2" the first and second moves
    // fail and the third goes through. Both move methods share the counter.
    return m_failKind == "move" && ++m_moves <= m_failCount;
}

CKest::IFile* CountingFileSystem::OpenFileForward(const std::string& path, int mode)
{
    CKest::IFile* file = FileALDirect::OpenFileForward(path, mode);
    // A failed open and a file opened for reading are returned as they are, neither wrapped nor
    // counted.
    if (file == nullptr || mode == CKest::kOpenRead) {
        return file;
    }
    Count();
    const char* cutKind = EndsWith(path, ".resume") ? "write" : EndsWith(path, ".tmp") ? "tmpwrite" : "";
    return new CountingFile(file, this, path, cutKind);
}

bool CountingFileSystem::Move(const std::string& from, const std::string& to)
{
    // When the failure is injected the base move is not called, so both paths stay as they were.
    // The attempt still counts as an operation, but gets no log line.
    const bool moved = !FailMove() && FileALDirect::Move(from, to);
    if (moved) {
        Note("move", from, to);
    }
    Count();
    return moved;
}

bool CountingFileSystem::MoveReplacing(const std::string& from, const std::string& to)
{
    const bool moved = !FailMove() && FileALDirect::MoveReplacing(from, to);
    if (moved) {
        Note("move", from, to);
    }
    Count();
    return moved;
}

bool CountingFileSystem::Delete(const std::string& path)
{
    const bool deleted = FileALDirect::Delete(path);
    Count();
    return deleted;
}

bool CountingFileSystem::SetLength(CKest::IFile* file, int64_t length)
{
    // The base class is given the file it opened itself, so a wrapper is unwrapped first. A file
    // that is not a wrapper, such as one opened for reading, passes through unchanged.
    CountingFile* counting = dynamic_cast<CountingFile*>(file);
    const bool set = FileALDirect::SetLength(counting != nullptr ? counting->Inner() : file, length);
    Count();
    return set;
}
