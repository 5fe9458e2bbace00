// The archive tool's commands: each answers a tool exit code and prints errors on stderr.
#include "ArchiveToolCommands.h"

#include "framework/fileal/ArchiveErrors.h"
#include "framework/fileal/ArchiveWriteCounter.h"
#include "framework/fileal/FileALDirect.h"

#include <cstdio>
#include <sstream>

namespace {

// Carries out the tool's commands on one archive and copies whole files between it and the host
// through memory. Run checks a command's name and argument count, opens the archive on first need
// and passes the work to Store, Extract, List or the archive itself. RunScript feeds its lines
// back into Run on the same session, so a script's commands share one open archive and one write
// count. Errors met while working on the archive go through Fail, which turns them into
// kToolFailure.
bool ReadHostFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    ScopedFile file(g_fileSystem->OpenRead(path));
    if (file.IsEmpty())
        return false;
    bytes.resize(static_cast<size_t>(file.Get()->Size()));
    return bytes.empty() ||
           file.Read(bytes.data(), static_cast<int32_t>(bytes.size())) == static_cast<int32_t>(bytes.size());
}

bool WriteHostFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    ScopedFile file(g_fileSystem->OpenWrite(path));
    if (file.IsEmpty())
        return false;
    // An empty file counts as written once it has been opened, with no Write call; otherwise a
    // short write is a failure.
    return bytes.empty() || file.Get()->Write(bytes.data(), static_cast<int32_t>(bytes.size())) ==
                                static_cast<int32_t>(bytes.size());
}

// Walks the directory tables one name at a time. For the names {"a", "b"}, "a" must be a directory
// (kind 1) and "b" a file (kind 2). A missing name, a file in the middle, a directory at the end
// or an empty path gives null.
const FileRecord* FindRecord(ArchiveFileSystem* archive, const std::string& path)
{
    const std::vector<std::string> names = SplitArchivePath(path);
    const DirectoryTable* table = archive->GetRoot();
    for (size_t i = 0; table && i < names.size(); ++i) {
        auto it = table->find(names[i]);
        if (it == table->end())
            return nullptr;
        if (i + 1 == names.size())
            return it->second.kind == 2 ? it->second.file : nullptr;
        if (it->second.kind != 1)
            return nullptr;
        table = archive->FindDirectory(it->second.directory->id);
    }
    return nullptr;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string word;
    while (in >> word)
        words.push_back(word);
    // Only the first word is tested, so a '#' later in the line stays part of an argument. Words
    // read with >> are never empty, which makes index 0 valid. There is no quoting: a name with a
    // blank in it becomes two words.
    if (!words.empty() && words[0][0] == '#')
        words.clear();
    return words;
}

ArchiveToolSession::ArchiveToolSession(const std::string& archivePath, int64_t crashAfterWrites)
    : m_archivePath(archivePath), m_crashAfterWrites(crashAfterWrites)
{
}

ArchiveToolSession::~ArchiveToolSession()
{
    // The archive is deleted in the destructor body, while m_writes still exists; the counting
    // file layer beneath the archive was given its address.
    delete m_archive;
}

// Opens the archive once and keeps it for later commands; after a failed open m_archive stays
// null, so the next command tries again. The host file layer is wrapped in a write counter that
// reports into m_writes and can end the process at a chosen write.
bool ArchiveToolSession::EnsureOpen()
{
    if (m_archive)
        return true;
    const int64_t limit = m_crashAfterWrites;
    auto crash = [] {
        // TerminateProcess skips the C runtime's shutdown, so output still in the stdout buffer
        // would be lost without this flush.
        std::fflush(stdout);
        TerminateProcess(GetCurrentProcess(), kToolCrash);
    };
    // With a limit of 3 the gate lets numbers up to 3 pass and crashes on 4, while the observer
    // below crashes as soon as it is told of 3. A negative limit switches the gate off.
    CKest::WriteCountingFileInterface::Gate gate = [limit, crash](int64_t number) {
        if (limit >= 0 && number > limit)
            crash();
        return true;
    };
    CKest::WriteCountingFileInterface::Observer observer = [limit, crash](int64_t number) {
        if (number == limit)
            crash();
    };
    std::unique_ptr<CKest::FileInterface> host(new CKest::WriteCountingFileInterface(
        std::unique_ptr<CKest::FileInterface>(new CKest::WinFileInterface), gate, &m_writes, observer));
    m_archive = CKest::FileALArchive::Create(m_archivePath, std::move(host));
    return m_archive != nullptr;
}

int ArchiveToolSession::Fail(const std::string& text)
{
    // An error recorded by the file system takes precedence over the caller's text, which is
    // printed only when there is none.
    const std::string detail = FileSystemHasFailed() ? GetFileSystemError().ToString() : text;
    std::fprintf(stderr, "%s\n", detail.c_str());
    return kToolFailure;
}

int ArchiveToolSession::Run(const std::vector<std::string>& command)
{
    if (command.empty())
        return kToolUsage;
    const std::string& name = command[0];
    const size_t arguments = command.size() - 1;
    // Handled before the archive is opened, because a script opens it through its own commands; an
    // unreadable script therefore leaves the archive alone.
    if (name == "script" && arguments == 1)
        return RunScript(command[1]);
    const bool known = (arguments == 0 && (name == "create" || name == "compact" ||
                                           name == "compact-full" || name == "list" || name == "free")) ||
                       (arguments == 1 && name == "delete") ||
                       (arguments == 2 && (name == "store" || name == "extract"));
    if (!known) {
        std::fprintf(stderr, "unknown command or wrong arguments: %s\n", name.c_str());
        return kToolUsage;
    }
    if (!EnsureOpen())
        return Fail("Failed to open the archive");
    ArchiveFileSystem* engine = m_archive->GetArchive();
    // EnsureOpen has already done the work, so nothing is left for "create" but to report success.
    if (name == "create")
        return kToolSuccess;
    if (name == "store")
        return Store(command[1], command[2]);
    if (name == "extract")
        return Extract(command[1], command[2]);
    if (name == "list")
        return List();
    if (name == "free") {
        std::printf("%lld\n", static_cast<long long>(engine->FreeSpace()));
        return kToolSuccess;
    }
    if (name == "delete")
        return m_archive->Delete(command[1]) ? kToolSuccess : Fail("No such member: " + command[1]);
    // The argument is true for "compact" and false for "compact-full", the only two names that get
    // this far.
    engine->Compact(name == "compact");
    return FileSystemHasFailed() ? Fail("Compaction failed") : kToolSuccess;
}

int ArchiveToolSession::RunScript(const std::string& hostPath)
{
    std::vector<uint8_t> bytes;
    if (!ReadHostFile(hostPath, bytes)) {
        std::fprintf(stderr, "cannot read script %s\n", hostPath.c_str());
        return kToolUsage;
    }
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string line;
    // Stops at the first command that doesn't succeed and returns its code; earlier commands keep
    // their effect. A '\r' before the line end counts as a blank in SplitCommandLine, so both line
    // ending styles work.
    while (std::getline(in, line)) {
        const std::vector<std::string> command = SplitCommandLine(line);
        if (command.empty())
            continue;
        if (command[0] == "script") {
            std::fprintf(stderr, "scripts do not nest\n");
            return kToolUsage;
        }
        const int code = Run(command);
        if (code != kToolSuccess)
            return code;
    }
    return kToolSuccess;
}

int ArchiveToolSession::Store(const std::string& member, const std::string& hostPath)
{
    std::vector<uint8_t> bytes;
    // The host file is read in full before the member is opened for writing, so an unreadable file
    // can't disturb an existing member.
    if (!ReadHostFile(hostPath, bytes))
        return Fail("Cannot read host file " + hostPath);
    CKest::IFile* file = m_archive->OpenWrite(member);
    if (!file)
        return Fail("Cannot open member " + member);
    file->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    file->Close();
    // Checked after Close, so an error raised while closing also makes the command fail.
    return FileSystemHasFailed() ? Fail("Store failed") : kToolSuccess;
}

int ArchiveToolSession::Extract(const std::string& member, const std::string& hostPath)
{
    ScopedFile file(m_archive->OpenRead(member));
    if (file.IsEmpty())
        return Fail("Cannot read member " + member);
    std::vector<uint8_t> bytes(static_cast<size_t>(file.Get()->Size()));
    if (!bytes.empty() && file.Read(bytes.data(), static_cast<int32_t>(bytes.size())) !=
                              static_cast<int32_t>(bytes.size()))
        return Fail("Cannot read member " + member);
    file.Close();
    // The host file is opened only once the whole member is in memory, so a failed read leaves an
    // existing host file as it was.
    return WriteHostFile(hostPath, bytes) ? kToolSuccess : Fail("Cannot write host file " + hostPath);
}

int ArchiveToolSession::List()
{
    ArchiveFileSystem* engine = m_archive->GetArchive();
    ArchiveFileList list(engine);
    list.Begin("*");
    std::string path;
    // Held for the whole loop, since FindRecord walks the engine's tables and the record it
    // returns is read afterwards.
    ScopedLock guard(engine->GetLock());
    while (list.Next(path)) {
        const FileRecord* record = FindRecord(engine, path);
        if (!record)
            continue;
        // Prints the size of the contents, not the space they take: a deflated member's stored
        // length is its compressed size.
        const int32_t size = (record->flags & ArchiveFormat::kFlagDeflated) ? record->uncompressedSize
                                                                            : record->storedLength;
        std::printf("%s\t%d\n", path.c_str(), size);
    }
    return kToolSuccess;
}
