// The version record "version.ver" of an archive: a signed 32-bit little-endian length from 1
// to 259 and that many bytes of text, the asset base the archive was stamped with.
#pragma once

#include "framework/fileal/FileAL.h"

#include <string>

// Empty when the member is missing, its length is out of range or its text is cut short.
std::string ReadArchiveVersion(CKest::IFileAL& archive);
// Writes the record when the member opens for writing; answers a copy of version.
std::string WriteArchiveVersion(CKest::IFileAL& archive, const std::string& version);
