// Digests of files and buffers; the caller seeds the MD5 context with the digest name first.
// Any thread, one context per computation.
#pragma once

#include "framework/assets/Hash16.h"
#include "framework/assets/MD5.h"
#include "framework/fileal/FileAL.h"

#include <cstdint>
#include <string>

// The block size of HashFile's reads.
constexpr int32_t kHashBlock = 0x8000;

// Adds the file's bytes to the context, finishes it and copies the digest to hash. Answers the
// byte count; 0 when the file does not open, and then hash is left untouched.
uint32_t HashFile(MD5& context, Hash16& hash, const std::string& path, CKest::IFileAL& fileSystem);
// Adds the bytes, finishes the context and copies its digest; answers count.
uint32_t HashBuffer(MD5& context, Hash16& hash, const void* bytes, uint32_t count);
// The digest of name followed by contents, as the asset server computes it.
Hash16 HashNamedBuffer(const std::string& digestName, const void* bytes, uint32_t count);
