// Console driver that runs the C++ run-length codec and descriptor builder over files, so
// tests can compare the results with the Python wire-format module. Single-threaded.
//
//   netproto_codec compress <in> <out>     each message of in, as RleCompress returns it
//   netproto_codec expand <in> <out>       per message: 01 and the expanded message, or 00
//   netproto_codec descriptors <logging|typedescriptor> <out>
//
// Input files hold whole messages one after another; exit code 0 on success, 2 on bad
// arguments or input.
#include "net/DescriptorMessageBuilder.h"
#include "net/LoggingProtocol.h"
#include "net/RleCodec.h"
#include "net/TypeDescriptorProtocol.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct FileCloser
{
    void operator()(FILE* file) const
    {
        if (file)
            std::fclose(file);
    }
};
using ScopedFile = std::unique_ptr<FILE, FileCloser>;

bool ReadWhole(const char* path, Bytes& out)
{
    ScopedFile file(std::fopen(path, "rb"));
    if (!file)
        return false;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
        out.insert(out.end(), chunk, chunk + got);
    return std::ferror(file.get()) == 0;
}

bool WriteWhole(const char* path, const Bytes& data)
{
    ScopedFile file(std::fopen(path, "wb"));
    if (!file)
        return false;
    return std::fwrite(data.data(), 1, data.size(), file.get()) == data.size();
}

void Append(Bytes& out, const CKest::Message& message)
{
    out.insert(out.end(), message.Bytes(), message.Bytes() + message.GetLength());
}

// Splits in into its messages; false when a length field is below 4 or runs past the end.
bool Messages(const Bytes& in, std::vector<std::shared_ptr<CKest::Message>>& out)
{
    size_t at = 0;
    while (at < in.size()) {
        if (in.size() - at < CKest::kMessageHeaderSize)
            return false;
        const size_t length = (in[at] | (in[at + 1] << 8)) & CKest::kMessageLengthMask;
        if (length < CKest::kMessageHeaderSize || length > in.size() - at)
            return false;
        out.push_back(CKest::Message::FromBytes(in.data() + at, length));
        at += length;
    }
    return true;
}

int Transform(const char* command, const char* inPath, const char* outPath)
{
    Bytes in;
    std::vector<std::shared_ptr<CKest::Message>> messages;
    if (!ReadWhole(inPath, in) || !Messages(in, messages)) {
        std::fprintf(stderr, "Transform: cannot read messages from %s\n", inPath);
        return 2;
    }
    Bytes out;
    for (const auto& message : messages) {
        RleCodec codec(&GetLoggingServerMessageProtocol());
        if (std::strcmp(command, "compress") == 0) {
            Append(out, RleCompress(codec, *message));
        } else {
            const CKest::Message* expanded = RleExpand(codec, *message);
            out.push_back(expanded ? 1 : 0);
            if (expanded)
                Append(out, *expanded);
        }
    }
    if (!WriteWhole(outPath, out)) {
        std::fprintf(stderr, "Transform: cannot write %s\n", outPath);
        return 2;
    }
    return 0;
}

int Describe(const char* protocolName, const char* outPath)
{
    const IProtocol* protocol = nullptr;
    if (std::strcmp(protocolName, "logging") == 0)
        protocol = &GetLoggingServerMessageProtocol();
    else if (std::strcmp(protocolName, "typedescriptor") == 0)
        protocol = &GetTypeDescriptorMessageProtocol();
    if (!protocol) {
        std::fprintf(stderr, "Describe: unknown protocol %s\n", protocolName);
        return 2;
    }
    Bytes out;
    for (const auto& message : BuildDescriptorMessages(protocol->GetProtocolDescriptor()))
        Append(out, *message);
    if (!WriteWhole(outPath, out)) {
        std::fprintf(stderr, "Describe: cannot write %s\n", outPath);
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && (std::strcmp(argv[1], "compress") == 0 || std::strcmp(argv[1], "expand") == 0))
        return Transform(argv[1], argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "descriptors") == 0)
        return Describe(argv[2], argv[3]);
    std::fprintf(stderr, "main: usage: netproto_codec compress|expand <in> <out> | "
                         "descriptors logging|typedescriptor <out>\n");
    return 2;
}
