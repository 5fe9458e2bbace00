// The manifest reader: "group" and "file" elements of "manifest.xml" in the archive "common"
// become a ManifestGroupList, and the look-up of the group that lists a file. Names that would
// leave the install folder, over-long names and over-large manifests are refused. Main thread.
#pragma once

#include "framework/assets/ManifestGroup.h"
#include "framework/core/AssetXMLParser.h"

#include <cstdint>
#include <memory>
#include <string>

// Platform mask bits.
inline constexpr uint8_t kManifestWindows = 1;
inline constexpr uint8_t kManifestMacWrapper = 2;
inline constexpr uint8_t kManifestWindowsPlugin = 4;

// Limits on what a manifest may hold.
inline constexpr int32_t kMaxManifestBytes = 64 * 1024 * 1024;
inline constexpr size_t kMaxManifestNameBytes = 1024;

namespace CKest {

class IFile;

class ManifestParser : public AssetXMLParser {
public:
    ManifestParser(ManifestGroupList* list, uint8_t platformMask);
    ~ManifestParser() override;

    void RegisterCallbacks();
    // Takes the file and parses it; false on a parse error, a failed read or a refused name.
    bool ParseManifestFile(IFile* input);
    // Why the document was refused; empty when it was not.
    const std::string& GetProblem() const { return problem; }

    void OnGroupStart(const char* name, const char* value);
    void OnGroupEnd(const char* text);
    void OnFileEnd(const char* text);

private:
    void Refuse(const std::string& why);

    ManifestGroupList* list;
    std::unique_ptr<ManifestGroup> current;
    uint8_t platformMask;
    std::string problem;
};

}  // namespace CKest

// Reads the manifest member of the archive "common" through g_assetManager into list. False
// when it does not open, is too large, cannot be read, is not XML or holds a refused name;
// problem, when given, then receives a line that says why (names are quoted as they are).
bool ParseManifest(ManifestGroupList& list, const std::string& manifestName, uint8_t platformMask,
                   std::string* problem = nullptr);

// The archive of the first group, in list order, that lists the file and whose archive is open.
bool FindGroupForFile(const ManifestGroupList& list, const std::string& name, std::string& archive);

// A manifest archive attribute that may name a file in the base directory.
bool IsSafeArchiveName(const std::string& archive);
