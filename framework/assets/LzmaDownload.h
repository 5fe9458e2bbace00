// The one decode loop of every download: a ".lzma" stream (format in LZMA_CONTAINER.md) read
// from a byte source, decoded into a destination file and hashed on the way. Decodes on its
// caller's thread (a large output is written by a thread of its own meanwhile); progress and
// the cancel check go to the callback of the manager that asked (null: silent, never cancels).
#pragma once

#include "framework/assets/DataReader.h"
#include "framework/assets/Hash16.h"
#include "framework/core/ErrorCode.h"
#include "framework/fileal/FileAL.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace CKest {
class AssetManagerProgressCallback;
}

extern const ErrorCode OkDownload;
extern const ErrorCode ErrDownload;

// Decodes total bytes (header included) from reader into destination; the digest of name and
// the output goes to hash, written only on success.
ErrorCode DecodeLzmaStream(CKest::DataReader& reader, int32_t total, Hash16& hash,
                           CKest::IFile* destination, const std::string& name,
                           CKest::AssetManagerProgressCallback* callback);
// Fetches the digest name's ".lzma" file from the asset host and decodes it into destination.
ErrorCode DownloadLzma(const std::string& name, Hash16& hash, CKest::IFile* destination, bool system,
                       CKest::AssetManagerProgressCallback* callback);

void* LzmaAlloc(void* allocator, size_t size);
void LzmaFree(void* allocator, void* address);
