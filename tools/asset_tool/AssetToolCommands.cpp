// The asset tool's commands over the digest, name, hash-store, decode and client code.
#include "AssetToolCommands.h"

#include "AssetToolProgress.h"
#include "AssetToolUpdates.h"

#include "tests/support/StubAssetManager.h"

#include "framework/assets/AssetHashing.h"
#include "framework/assets/AssetInternet.h"
#include "framework/assets/AssetNames.h"
#include "framework/assets/AssetUrls.h"
#include "framework/assets/ExpectedDigest.h"
#include "framework/assets/FileDataReader.h"
#include "framework/assets/HashCache.h"
#include "framework/assets/InternetDataReader.h"
#include "framework/assets/LzmaDownload.h"
#include "framework/core/LogFile.h"
#include "framework/core/Strings.h"
#include "framework/fileal/FileALArchive.h"
#include "framework/fileal/FileALDirect.h"

#include <windows.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <vector>

// The fallback applies only when the option is absent. An option that is present with an empty
// value returns that empty value.
std::string ToolOptions::Get(const std::string& name, const std::string& fallback) const
{
    auto found = values.find(name);
    return found == values.end() ? fallback : found->second;
}

// Base 0 lets the prefix choose the notation: "0x10" is 16 and "010" is 8. Text that is not a
// number gives 0, not the fallback.
int64_t ToolOptions::GetInt(const std::string& name, int64_t fallback) const
{
    return Has(name) ? std::strtoll(Get(name).c_str(), nullptr, 0) : fallback;
}

namespace {

// Counter time from an unspecified origin, so only the difference between two calls means
// anything.
double Seconds()
{
    LARGE_INTEGER frequency;
    LARGE_INTEGER now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return double(now.QuadPart) / double(frequency.QuadPart);
}

// Two lowercase digits per byte, 32 in all, which is the form ParseHex accepts.
std::string Hex(const Hash16& hash)
{
    std::string text;
    for (uint8_t b : hash.bytes) {
        text += FormatString("%02x", b);
    }
    return text;
}

// Success depends on the length alone, and a text of another length leaves hash untouched. Digits
// are taken in pairs, so "0a" at the front makes the first byte 10.
bool ParseHex(const std::string& text, Hash16& hash)
{
    if (text.size() != 32) {
        return false;
    }
    for (int i = 0; i < 16; ++i) {
        hash.bytes[i] = uint8_t(std::strtoul(text.substr(size_t(2 * i), 2).c_str(), nullptr, 16));
    }
    return true;
}

// JSON string literal of UTF-8 or binary text: printable ASCII kept, the rest as \u00XX.
std::string Quote(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        // Plain char may be signed. Without the cast a byte from 0x80 up would be negative, fail
        // the range test the wrong way and print as ffffffXX in the escape below.
        const uint8_t b = uint8_t(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b >= 0x20 && b < 0x7F) {
            out += c;
        } else {
            out += FormatString("\\u%04x", b);
        }
    }
    return out + "\"";
}

// An empty file succeeds without a read, which also avoids taking the address of a first byte that
// is not there. A short read counts as failure.
bool ReadWhole(const std::string& path, std::string& bytes)
{
    ScopedFile file(g_fileSystem->OpenRead(path));
    if (file.IsEmpty()) {
        return false;
    }
    bytes.resize(size_t(file.Get()->Size()));
    return bytes.empty() || file.Read(&bytes[0], int32_t(bytes.size())) == int32_t(bytes.size());
}

// Accepts both line endings and drops empty lines, and a last line without a newline still counts.
// "a\r\n\nb" gives "a" and "b".
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
        start = end + 1;
    }
    return lines;
}

// The log, the progress callback and the client, set up for the commands that need them.
class ToolSession {
public:
    // Points the global client and asset manager at this object's members, so only one session may
    // exist at a time and it must outlive all use of the client within the command. The script
    // host falls back to the server when it is not given.
    explicit ToolSession(const ToolOptions& options) : progress(options.GetInt("--cancel-after", -1))
    {
        manager.progressCallback = &progress;
        g_assetManager = &manager;
        if (options.Has("--log")) {
            log.Open(options.Get("--log"), true);
            log.SetMinLevel(options.Has("--debug") ? LogFile::kLevelTrace : LogFile::kLevelInformation);
            g_assetInternet.SetLog(&log);
        }
        const std::string server = options.Get("--server", "127.0.0.1");
        g_assetInternet.Setup("ZURIR", server, options.Get("--script-host", server),
                              int32_t(options.GetInt("--port", 80)), options.Has("--proxy"));
    }
    // This body runs before the members are destroyed, so the globals let go of the log and the
    // manager while both still exist. The client is closed first, with its log still attached.
    ~ToolSession()
    {
        g_assetInternet.Close();
        g_assetInternet.SetLog(nullptr);
        g_assetManager = nullptr;
    }
    ToolSession(const ToolSession&) = delete;
    ToolSession& operator=(const ToolSession&) = delete;

    // Kept apart from the constructor because Init has to call Initialise in between. Other
    // commands that need the bases apply them straight after creating the session.
    void ApplyBases(const ToolOptions& options)
    {
        if (options.Has("--asset-base")) {
            g_assetInternet.SetAssetBase(options.Get("--asset-base"));
        }
        if (options.Has("--system-base")) {
            g_assetInternet.SetSystemBase(options.Get("--system-base"));
        }
    }

    // Members are destroyed in reverse order: the manager, which points to progress, goes first
    // and the log last.
    LogFile log;
    ToolProgress progress;
    StubAssetManager manager;
};

int Md5(const ToolOptions& options)
{
    MD5 context;
    const std::string name = options.Get("--name");
    // The name's bytes enter the digest before those of the file, so the same contents under
    // another name give another hash. The printed byte count is the one HashFile returns.
    context.Update(name.data(), name.size());
    Hash16 hash;
    hash.Clear();
    const uint32_t bytes = HashFile(context, hash, options.words[1], *g_fileSystem);
    std::printf("{\"bytes\": %u, \"hash\": \"%s\"}\n", bytes, Hex(hash).c_str());
    return kToolOk;
}

int HashTree(const ToolOptions& options)
{
    std::string list;
    if (!ReadWhole(options.words[1], list)) {
        // Failures of the operation itself are reported in the JSON with a success exit code, here
        // and in the other commands. A caller must read the output, as kToolUsage marks wrong
        // arguments only.
        std::printf("{\"error\": \"list\"}\n");
        return kToolOk;
    }
    const std::vector<std::string> paths = Lines(list);
    uint64_t total = 0;
    int64_t failed = 0;
    // The clock starts after the list has been read and split, so the time covers the hashing loop
    // alone.
    const double start = Seconds();
    for (const std::string& path : paths) {
        MD5 context;
        Hash16 hash;
        const uint32_t bytes = HashFile(context, hash, path, *g_fileSystem);
        // A byte count of zero is the one sign of failure looked at, so a file that yields no
        // bytes is counted as failed whatever the cause.
        failed += bytes == 0 ? 1 : 0;
        total += bytes;
    }
    const double seconds = Seconds() - start;
    std::printf("{\"files\": %zu, \"failed\": %" PRId64 ", \"bytes\": %" PRIu64 ", \"seconds\": %.6f}\n",
                paths.size(), failed, total, seconds);
    return kToolOk;
}

// The digest name, the path check and the escaped form are derived from the normalised name, while
// the system test is given the name as it was typed.
int Normalise(const ToolOptions& options)
{
    std::string name = options.words[1];
    NormaliseAssetName(name);
    const std::string digest = StripAssetPrefix(name);
    std::printf("{\"canonical\": %s, \"digest\": %s, \"system\": %s, \"safe\": %s, \"escaped\": %s}\n",
                Quote(name).c_str(), Quote(digest).c_str(), IsSystemAssetName(options.words[1]) ? "true" : "false",
                IsSafeAssetPath(digest) ? "true" : "false", Quote(UrlEscape(digest)).c_str());
    return kToolOk;
}

// Operations on the hash store of an archive: set NAME HEX, setlong LENGTH HEX, fill COUNT
// LENGTH (names "00000n...", digests from the index), remove NAME, get NAME, save, list,
// dirty; the store is saved when the command ends.
int Store(const ToolOptions& options)
{
    std::unique_ptr<CKest::FileALArchive> archive(CKest::FileALArchive::Create(options.words[1]));
    if (!archive) {
        std::printf("{\"error\": \"archive\"}\n");
        return kToolOk;
    }
    std::string results;
    {
        // The inner block ends the store's life before the results are printed and before the
        // archive it points to is destroyed.
        HashCache store("store.hash", archive.get());
        const std::vector<std::string>& w = options.words;
        // Operations start at the third word. Each branch moves i over its own operands and the
        // loop step passes the operation itself, so "set NAME HEX" advances by three in total.
        for (size_t i = 2; i < w.size(); ++i) {
            std::string entry;
            Hash16 hash;
            // The digest is parsed inside the condition, so a malformed one, like a missing
            // operand, ends in the usage branch at the bottom. Operations before it have been
            // carried out by then, but their results are not printed.
            if ((w[i] == "set" || w[i] == "setlong") && i + 2 < w.size() && ParseHex(w[i + 2], hash)) {
                const std::string name = w[i] == "set" ? w[i + 1] : std::string(size_t(std::atoi(w[i + 1].c_str())), 'n');
                entry = FormatString("{\"op\": \"set\", \"ok\": %s}", store.Set(name, hash) ? "true" : "false");
                i += 2;
            } else if (w[i] == "fill" && i + 2 < w.size()) {
                const int count = std::atoi(w[i + 1].c_str());
                const size_t length = size_t(std::atoi(w[i + 2].c_str()));
                bool ok = true;
                for (int n = 0; n < count; ++n) {
                    std::string name = FormatString("%05d", n);
                    // Pads with 'n' up to the length without ever cutting the five digits. A count
                    // of 2 and a length of 8 give "00000nnn" and "00001nnn", and a length of 3
                    // leaves "00000" and "00001".
                    name.resize(std::max(length, name.size()), 'n');
                    // The index written as 32 hex digits is always a valid digest text, and it
                    // gives each name a different digest: index 2 ends in the byte 02.
                    ParseHex(FormatString("%032x", n), hash);
                    // Set stands first in the expression so that it still runs for the remaining
                    // names after one has failed.
                    ok = store.Set(name, hash) && ok;
                }
                entry = FormatString("{\"op\": \"fill\", \"ok\": %s}", ok ? "true" : "false");
                i += 2;
            } else if (w[i] == "remove" && i + 1 < w.size()) {
                store.Remove(w[++i]);
                entry = "{\"op\": \"remove\"}";
            } else if (w[i] == "get" && i + 1 < w.size()) {
                const bool found = store.Get(w[++i], hash);
                // The hash is formatted only when one was found, as Get may have left the local
                // value unset.
                entry = FormatString("{\"op\": \"get\", \"found\": %s, \"hash\": \"%s\"}", found ? "true" : "false",
                                     found ? Hex(hash).c_str() : "");
            } else if (w[i] == "save") {
                entry = FormatString("{\"op\": \"save\", \"ok\": %s}", store.Save() ? "true" : "false");
            } else if (w[i] == "dirty") {
                entry = FormatString("{\"op\": \"dirty\", \"dirty\": %s}", store.IsDirty() ? "true" : "false");
            } else if (w[i] == "list") {
                std::list<std::string> names;
                store.ListNames(names);
                entry = "{\"op\": \"list\", \"names\": [";
                for (const std::string& name : names) {
                    Hash16 stored;
                    store.Get(name, stored);
                    // The text ends in '[' only before the first name, since each finished item
                    // ends in ']', so this test places the commas.
                    entry += (entry.back() == '[' ? "" : ", ") + std::string("[") + Quote(name) + ", \"" +
                             Hex(stored) + "\"]";
                }
                entry += "]}";
            } else {
                std::fprintf(stderr, "asset_tool: bad store operation %s\n", w[i].c_str());
                return kToolUsage;
            }
            results += (results.empty() ? "" : ", ") + entry;
        }
    }
    std::printf("{\"results\": [%s]}\n", results.c_str());
    return kToolOk;
}

// Runs one decode into OUT, or into the member --member of the archive --archive.
std::string DecodeInto(const ToolOptions& options, const std::string& out,
                       const std::function<ErrorCode(Hash16&, CKest::IFile*)>& decode)
{
    // Declared before the scoped file so that it is destroyed after it: a member being written
    // must be closed while its archive is still open.
    std::unique_ptr<CKest::FileALArchive> archive;
    CKest::IFile* destination;
    if (options.Has("--archive")) {
        archive.reset(CKest::FileALArchive::Create(options.Get("--archive")));
        // An archive that cannot be created takes the same path as a member that cannot be opened,
        // through the null check below.
        destination = archive ? archive->OpenWrite(options.Get("--member")) : nullptr;
    } else {
        destination = g_fileSystem->OpenWrite(out);
    }
    if (destination == nullptr) {
        return "{\"result\": \"no destination\"}";
    }
    ScopedFile file(destination);
    Hash16 hash;
    // Cleared so that a decode that fails before setting a hash prints zeros and not stray memory.
    hash.Clear();
    const double start = Seconds();
    const ErrorCode result = decode(hash, destination);
    // The time is taken before the file is closed, so it covers the decode call alone.
    const double seconds = Seconds() - start;
    file.Close();
    // The object is left open on purpose: Decode and Download append their own fields and the
    // closing brace.
    return FormatString("{\"result\": \"%s\", \"hash\": \"%s\", \"seconds\": %.6f", result.IsSuccess() ? "ok" : "error",
                        Hex(hash).c_str(), seconds);
}

int Decode(const ToolOptions& options)
{
    ToolSession session(options);
    CKest::FileDataReader reader;
    int32_t size = 0;
    if (!reader.Open(options.words[1], size, false, 0)) {
        std::printf("{\"result\": \"no input\"}\n");
        return kToolOk;
    }
    // Unless --total overrides it, the total is the size that opening the input reported.
    const int32_t total = int32_t(options.GetInt("--total", size));
    const std::string name = options.Get("--name");
    // The lambda captures by reference, which holds because DecodeInto calls it before returning.
    // The progress text is built only afterwards and so shows the finished run.
    const std::string json = DecodeInto(options, options.words[2], [&](Hash16& hash, CKest::IFile* destination) {
        return DecodeLzmaStream(reader, total, hash, destination, name, &session.progress);
    });
    std::printf("%s, \"progress\": %s}\n", json.c_str(), session.progress.ToJson().c_str());
    return kToolOk;
}

int Init(const ToolOptions& options)
{
    ToolSession session(options);
    const bool initialised = g_assetInternet.Initialise();
    // The bases are applied after Initialise here, so values given as options are the last ones
    // set before the state is printed.
    session.ApplyBases(options);
    std::printf("{\"initialised\": %s, \"assetHost\": %s, \"assetBase\": %s, \"systemBase\": %s, "
                "\"assetBuild\": %s, \"systemBuild\": %s, \"serverId\": %s}\n",
                initialised ? "true" : "false", Quote(g_assetInternet.GetAssetHost()).c_str(),
                Quote(g_assetInternet.GetAssetBase()).c_str(), Quote(g_assetInternet.GetSystemBase()).c_str(),
                Quote(g_assetInternet.GetAssetBuild()).c_str(), Quote(g_assetInternet.GetSystemBuild()).c_str(),
                Quote(WideToUtf8(g_assetInternet.GetServerId())).c_str());
    return kToolOk;
}

int Hash(const ToolOptions& options)
{
    ToolSession session(options);
    session.ApplyBases(options);
    const std::string name = GetAssetDigestName(options.words[1]);
    const bool system = options.Has("--system");
    Hash16 hash;
    // Kept separate from the result so that the output tells "not up to date" apart from "no
    // answer". It starts as false in case the call returns without setting it.
    bool answered = false;
    const bool upToDate = g_assetInternet.IsUpToDate(system ? MakeSystemHashUrl(name) : MakeAssetHashUrl(name),
                                                     hash, &answered);
    std::printf("{\"upToDate\": %s, \"answered\": %s, \"hash\": \"%s\"}\n", upToDate ? "true" : "false",
                answered ? "true" : "false", Hex(hash).c_str());
    return kToolOk;
}

int Expected(const ToolOptions& options)
{
    ToolSession session(options);
    session.ApplyBases(options);
    Hash16 digest;
    // The digest must have 32 characters, and a wrong one is treated as a usage error with nothing
    // printed as JSON.
    if (options.words.size() < 3 || !ParseHex(options.words[2], digest)) {
        return kToolUsage;
    }
    std::set<Hash16> known;
    for (const std::string& text : Split(options.Get("--known"), ",")) {
        Hash16 hash;
        // Entries of --known that are not 32 characters long are skipped without a message, and
        // repeated ones collapse in the set.
        if (ParseHex(text, hash)) {
            known.insert(hash);
        }
    }
    const bool expected = IsExpectedDigest(options.words[1], options.Has("--system"), digest, known);
    std::printf("{\"expected\": %s}\n", expected ? "true" : "false");
    return kToolOk;
}

int Size(const ToolOptions& options)
{
    ToolSession session(options);
    session.ApplyBases(options);
    std::string list;
    // The list operand is optional. Without it an empty batch is submitted, whereas a named list
    // that cannot be read is an error.
    if (options.words.size() > 1 && !ReadWhole(options.words[1], list)) {
        std::printf("{\"error\": \"list\"}\n");
        return kToolOk;
    }
    std::printf("{\"size\": %" PRId64 "}\n", g_assetInternet.SubmitBatch(list));
    return kToolOk;
}

// Applies no bases, so --asset-base and --system-base have no effect on this command.
int Cider(const ToolOptions& options)
{
    ToolSession session(options);
    std::printf("{\"cider\": %s}\n", Quote(g_assetInternet.GetCiderList()).c_str());
    return kToolOk;
}

int Download(const ToolOptions& options)
{
    ToolSession session(options);
    session.ApplyBases(options);
    const std::string name = GetAssetDigestName(options.words[1]);
    const bool system = options.Has("--system");
    // Shares the destination handling and timing with Decode. Only the source differs, as the data
    // comes through the client and not from a local file.
    const std::string json = DecodeInto(options, options.words[2], [&](Hash16& hash, CKest::IFile* destination) {
        return DownloadLzma(name, hash, destination, system, &session.progress);
    });
    std::printf("%s, \"lastStatus\": %d, \"progress\": %s}\n", json.c_str(),
                int(g_assetInternet.Transport().GetLastStatus()), session.progress.ToJson().c_str());
    return kToolOk;
}

int Range(const ToolOptions& options)
{
    ToolSession session(options);
    session.ApplyBases(options);
    CKest::InternetDataReader reader;
    int32_t size = 0;
    const bool opened = reader.Open(GetAssetDigestName(options.words[1]), size, options.Has("--system"),
                                    int32_t(std::atoi(options.words[2].c_str())));
    std::string body;
    if (opened) {
        char buffer[0x8000];
        int32_t count = 0;
        // Stops at the announced size, at a failed read or at a read that brings nothing, so a
        // connection that ends early cannot loop forever. The printed "read" count then shows how
        // much arrived. With a size of 70000 and full blocks, two reads give 65536 bytes and a
        // third is needed.
        while (int64_t(body.size()) < size && reader.Read(buffer, sizeof(buffer), count) && count > 0) {
            body.append(buffer, size_t(count));
        }
    }
    Hash16 hash = HashNamedBuffer(std::string(), body.data(), uint32_t(body.size()));
    std::printf("{\"open\": %s, \"size\": %d, \"bodyStart\": %d, \"read\": %zu, \"md5\": \"%s\"}\n",
                opened ? "true" : "false", int(size), int(reader.GetBodyStart()), body.size(), Hex(hash).c_str());
    return kToolOk;
}

int Parallel(const ToolOptions& options)
{
    ToolSession session(options);
    session.ApplyBases(options);
    const std::string folder = options.words[1];
    // Cannot wrap below zero: the command table demands one operand, so the command word and the
    // folder are both present. With no names after them the count is 0 and no thread starts.
    const size_t count = options.words.size() - 2;
    // Sized before the threads start, so the elements never move. Each thread writes only its own
    // element and needs no lock.
    std::vector<std::string> results(count);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < count; ++i) {
        // The index is captured by value because the loop goes on changing it. Everything else is
        // captured by reference and stays valid because the threads are joined before the function
        // returns. They all share one progress object, which is therefore called from several
        // threads.
        threads.emplace_back([&, i]() {
            const std::string name = GetAssetDigestName(options.words[i + 2]);
            ScopedFile out(g_fileSystem->OpenWrite(folder + "/" + FormatString("%zu.out", i)));
            Hash16 hash;
            hash.Clear();
            // Without an output file the download is not attempted, and the entry reports an error
            // with a cleared hash.
            const ErrorCode result = out.IsEmpty() ? ErrDownload : DownloadLzma(name, hash, out.Get(), false, &session.progress);
            results[i] = FormatString("{\"name\": %s, \"result\": \"%s\", \"hash\": \"%s\"}", Quote(name).c_str(),
                                      result.IsSuccess() ? "ok" : "error", Hex(hash).c_str());
        });
    }
    // All threads must have finished before the results are read. The output follows the order of
    // the names, not the order in which the downloads ended.
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::string list;
    for (const std::string& result : results) {
        list += (list.empty() ? "" : ", ") + result;
    }
    std::printf("{\"downloads\": [%s], \"progress\": %s}\n", list.c_str(), session.progress.ToJson().c_str());
    return kToolOk;
}

// The operand count is a minimum and leaves out the command word itself. Further words are passed
// on to the handler.
struct Command {
    const char* name;
    size_t operands;
    int (*run)(const ToolOptions&);
};

// Handlers index options.words up to these counts without checking again, so a handler that starts
// using another operand needs its number raised here. For decode, 2 guarantees words[1] and
// words[2].
const Command kCommands[] = {
    {"md5", 1, Md5},         {"hashtree", 1, HashTree}, {"normalise", 1, Normalise}, {"store", 1, Store},
    {"decode", 2, Decode},   {"init", 0, Init},         {"hash", 1, Hash},           {"expected", 2, Expected},
    {"size", 0, Size},       {"cider", 0, Cider},       {"download", 2, Download},   {"range", 2, Range},
    {"parallel", 1, Parallel},
};

}  // namespace

// Makes the file-local Quote available to other sources, so that they write strings in the same
// form.
std::string QuoteJson(const std::string& text)
{
    return Quote(text);
}

// Expects at least one word in options. Names not in the table go on to RunUpdateCommand, whose
// return value becomes the result.
int RunToolCommand(const ToolOptions& options)
{
    for (const Command& command : kCommands) {
        if (options.words[0] == command.name) {
            if (options.words.size() < command.operands + 1) {
                std::fprintf(stderr, "asset_tool: %s needs %zu operands\n", command.name, command.operands);
                return kToolUsage;
            }
            return command.run(options);
        }
    }
    return RunUpdateCommand(options);
}
