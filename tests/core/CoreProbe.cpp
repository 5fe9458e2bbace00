// Command-line probe of the core helpers for the Python oracle: inputs and outputs are hex
// text, one result line per argument, so no byte depends on the console's code page.
#include "framework/core/ErrorCode.h"
#include "framework/core/LogFile.h"
#include "framework/core/Strings.h"
#include "framework/fileal/FileALDirect.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Turns hex arguments into bytes, runs one core helper on them according to the command word, and
// prints the result as hex or plain numbers. The hex helpers sit on both sides of each text call,
// with a wide pair that goes through the byte pair. The log command is separate: it reads a file
// of entries and replays them into a LogFile. Exit code 2 means bad usage or input, and 1 means
// the log could not be opened.
std::string FromHex(const std::string& hex)
{
    std::string bytes;
    // Takes digits in pairs and drops an odd one at the end, so "616" gives just "a".
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
    return bytes;
}

std::string ToHex(const std::string& bytes)
{
    std::string hex;
    // The unsigned type matters: a signed 0xFF would widen to -1 and print as ffffffff.
    for (unsigned char b : bytes)
        hex += FormatString("%02x", b);
    return hex;
}

// UTF-16 code units, little-endian, as hex.
std::wstring WideFromHex(const std::string& hex)
{
    const std::string bytes = FromHex(hex);
    std::wstring wide;
    // Low byte first, so "4100" becomes U+0041. The casts to unsigned char keep a low byte of 0x80
    // or more from setting the high bits.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        wide += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return wide;
}

std::string WideToHex(const std::wstring& wide)
{
    std::string bytes;
    for (wchar_t c : wide)
    {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    return ToHex(bytes);
}

// "count :tok1 :tok2 ..." so that empty tokens stay visible.
std::string ListToText(const std::vector<std::string>& items)
{
    // The items "a" and "" print as "2 :61 :", which differs from a list of one.
    std::string text = FormatString("%u", static_cast<unsigned>(items.size()));
    for (const std::string& item : items)
        text += " :" + ToHex(item);
    return text;
}

// log name append|truncate minimum entries-file. Each line of the entries file is
// level:categoryhex:messagehex (LogFile::Log) or Flevel:categoryhex:formathex (LogFile::Logf
// with the format alone).
int WriteLog(int argc, char** argv)
{
    if (argc != 6)
        return 2;
    std::string entries;
    FILE* input = fopen(argv[5], "rb");
    if (!input)
        return 2;
    char chunk[4096];
    size_t count;
    while ((count = fread(chunk, 1, sizeof(chunk), input)) > 0)
        entries.append(chunk, count);
    fclose(input);

    CreateFileALDirect();
    int result = 0;
    {
        // The inner block ends the log's life before DestroyFileALDirect takes down the file layer
        // it was opened under.
        LogFile log;
        // A failed open is only remembered for the exit code; the entries are still sent to the
        // log.
        if (!log.Open(argv[2], strcmp(argv[3], "append") == 0))
            result = 1;
        log.SetMinLevel(static_cast<uint32_t>(strtoul(argv[4], nullptr, 10)));
        for (const std::string& line : Split(entries, "\n"))
        {
            if (line.empty())
                continue;
            const std::vector<std::string> fields = Split(line, ":");
            if (fields.size() != 3 || fields[0].empty())
                return 2;
            // "F2" means level 2 through Logf: the letter is skipped before the number is read.
            const bool formatted = fields[0][0] == 'F';
            const uint32_t level = static_cast<uint32_t>(strtoul(fields[0].c_str() + (formatted ? 1 : 0), nullptr, 10));
            const std::string category = FromHex(fields[1]);
            const std::string text = FromHex(fields[2]);
            // The text is handed to Logf as the format with nothing after it, so it must not hold
            // a conversion that reads an argument.
            if (formatted)
                log.Logf(level, category, text.c_str());
            else
                log.Log(level, category, text);
        }
    }
    DestroyFileALDirect();
    printf("%08x\n", static_cast<unsigned>(GetCurrentThreadId()));
    return result;
}
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string command = argv[1];
    if (command == "log")
        return WriteLog(argc, argv);
    // An unknown command is noticed only inside this loop, so without further arguments it prints
    // nothing and returns 0.
    for (int i = 2; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // For hash, escape and tokenize the first character is a flag and the hex starts after it;
        // escape ignores the flag. For an empty argument arg[0] reads as the terminating zero, so
        // the flag is off.
        const std::string tail = arg.empty() ? std::string() : arg.substr(1);
        if (command == "hash")
            printf("%d\n", static_cast<int>(ErrorCodeRegistry::Register(FromHex(tail), arg[0] == 'f')));
        else if (command == "escape")
            printf("%s\n", ToHex(EscapePercentSigns(FromHex(tail))).c_str());
        else if (command == "tokenize")
            printf("%s\n", ListToText(Tokenize(FromHex(tail), arg[0] == 'q')).c_str());
        else if (command == "split")
        {
            // Separators come before the slash and the text after it: "2c/612c62" splits "a,b" at
            // the comma. Without a slash both parts become the whole argument.
            const size_t slash = arg.find('/');
            printf("%s\n", ListToText(Split(FromHex(arg.substr(slash + 1)), FromHex(arg.substr(0, slash)))).c_str());
        }
        else if (command == "guid")
        {
            const GUID g = ParseGuid(WideFromHex(arg));
            printf("%08lx %04x %04x ", static_cast<unsigned long>(g.Data1), g.Data2, g.Data3);
            for (int k = 0; k < 8; ++k)
                printf("%02x", g.Data4[k]);
            printf("\n");
        }
        else if (command == "utf8")
            printf("%s\n", WideToHex(Utf8ToWide(FromHex(arg))).c_str());
        else if (command == "wide")
        {
            const std::wstring wide = WideFromHex(arg);
            printf("%s %s\n", ToHex(WideToUtf8(wide)).c_str(), ToHex(WideToNarrow(wide)).c_str());
        }
        else
            return 2;
    }
    return 0;
}
