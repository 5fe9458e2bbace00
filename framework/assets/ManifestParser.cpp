// Manifest parsing: groups collected from element events, the platform filter, and the
// refusal of names that could not safely become paths or member names.
#include "framework/assets/ManifestParser.h"

#include "framework/assets/AssetManager.h"
#include "framework/assets/AssetNames.h"
#include "framework/core/ClientEnvironment.h"

namespace CKest {

namespace {

// Builds the group list from the manifest's XML and looks up which archive holds a file.
// ParseManifest registers the element callbacks, opens the document and runs the parser; the
// callbacks fill one current group, which moves into the list when its element ends. The first
// refusal is remembered in problem and drops the current group, after which no new group begins.
// Groups appended before a refusal stay in the list, so a caller must go by the result and not by
// the list's contents.
constexpr int32_t kManifestBufferSize = 65536;

}  // namespace

ManifestParser::ManifestParser(ManifestGroupList* list, uint8_t platformMask)
    : AssetXMLParser(kManifestBufferSize), list(list), platformMask(platformMask)
{
}

ManifestParser::~ManifestParser() = default;

void ManifestParser::RegisterCallbacks()
{
    // RegisterCallbacks has to run before the parse, or no element would reach the handlers below.
    RegisterFunctor(new XMLCallbackFunctor<ManifestParser>(
        "group", this, &ManifestParser::OnGroupStart, &ManifestParser::OnGroupEnd));
    RegisterFunctor(new XMLCallbackFunctor<ManifestParser>(
        "file", this, &ManifestParser::OnAttribute, &ManifestParser::OnFileEnd));
}

void ManifestParser::Refuse(const std::string& why)
{
    // Keeps the first reason only; a later refusal does not replace it.
    if (problem.empty()) {
        problem = why;
    }
    // Without a current group, the file and end handlers return at once.
    current.reset();
}

bool ManifestParser::ParseManifestFile(IFile* input)
{
    file.Attach(input);
    if (file.IsEmpty()) {
        return false;
    }
    // The size is taken before parsing so that the final read position can be compared with it.
    int32_t size = file.Get()->Size();
    if (size < 0 || size > kMaxManifestBytes) {
        Refuse("manifest of " + std::to_string(size) + " bytes is larger than allowed");
        CloseFile();
        return false;
    }
    bool parsed = ParseFile(nullptr, nullptr);
    // Tell must be asked before CloseFile. A parse that succeeds but stops short of the size
    // counts as a failed read, so a cut manifest is not taken for a complete one.
    bool readWhole = parsed && file.Get()->Tell() == size;
    CloseFile();
    // An earlier refusal is more precise than this message and is kept.
    if (parsed && !readWhole && problem.empty()) {
        problem = "manifest could not be read to its end";
    }
    return readWhole && problem.empty();
}

void ManifestParser::OnGroupStart(const char* name, const char* value)
{
    SetAttribute(name ? name : "", value ? value : "");
    // Further calls for the same group only add attributes; the group is made once, and not at all
    // after a refusal.
    if (!current && problem.empty()) {
        current.reset(new ManifestGroup);
    }
}

void ManifestParser::OnFileEnd(const char* text)
{
    if (!current) {
        return;
    }
    std::string fileName(text ? text : "");
    // The length is checked first, and the message gives only the length, so an over-long name is
    // not copied into it.
    if (fileName.size() > kMaxManifestNameBytes) {
        Refuse("file name of " + std::to_string(fileName.size()) + " bytes is longer than allowed");
        return;
    }
    // The check runs on the digest name, but the set stores the name as the document spells it; a
    // name listed twice in a group is kept once.
    if (!IsSafeAssetPath(GetAssetDigestName(fileName))) {
        Refuse("unsafe file name '" + fileName + "'");
        return;
    }
    current->files.insert(fileName);
}

void ManifestParser::OnGroupEnd(const char*)
{
    if (!current) {
        return;
    }
    // Moving the group out leaves current empty, so the next group element starts a new one
    // whichever way this method ends.
    std::unique_ptr<ManifestGroup> group(std::move(current));
    group->archive = GetAttribute("archive", "common");
    if (!IsSafeArchiveName(group->archive)) {
        Refuse("unsafe archive name '" + group->archive + "'");
        return;
    }
    // The set is sorted, so only its smallest name is looked at. With "@a.exe" and "b.dll" the
    // first is "@a.exe", and the group loses its archive name.
    if (!group->files.empty() && group->files.begin()->compare(0, 1, "@") == 0) {
        group->archive.clear();
    }
    group->optional = GetAttribute("optional", "false") == "true";
    group->name = GetAttribute("name", "");
    std::string os = GetAttribute("os", "all");
    // Only these three values can drop a group. "mac" with a mask of 1 is dropped, with 3 it is
    // kept; "all" or an unknown value is kept under every mask.
    bool dropped = (os == "mac" && (platformMask & kManifestMacWrapper) == 0) ||
                   (os == "windows" && (platformMask & kManifestWindows) == 0) ||
                   (os == "windows plugin" && (platformMask & kManifestWindowsPlugin) == 0);
    if (!dropped) {
        list->Append(std::move(group));
    }
}

}  // namespace CKest

bool IsSafeArchiveName(const std::string& archive)
{
    // Refusing both separators keeps the archive directly in the base directory, where a plain
    // path check might accept subfolders.
    return archive.find_first_of("/\\") == std::string::npos && IsSafeAssetPath(archive);
}

bool ParseManifest(ManifestGroupList& list, const std::string& manifestName, uint8_t platformMask,
                   std::string* problem)
{
    CKest::ManifestParser parser(&list, platformMask);
    parser.RegisterCallbacks();
    CKest::IFile* input =
        g_assetManager != nullptr ? g_assetManager->OpenArchiveFile(manifestName, "common", false)
                                  : nullptr;
    // Also reached when no asset manager is installed.
    if (input == nullptr) {
        if (problem != nullptr) {
            *problem = "'" + manifestName + "' does not open in the archive common";
        }
        return false;
    }
    if (parser.ParseManifestFile(input)) {
        return true;
    }
    // A parse failure without a recorded refusal is reported as a malformed document.
    if (problem != nullptr) {
        *problem = parser.GetProblem().empty() ? "'" + manifestName + "' is not a well-formed document"
                                               : parser.GetProblem();
    }
    return false;
}

bool FindGroupForFile(const ManifestGroupList& list, const std::string& name, std::string& archive)
{
    std::string normalised(name);
    NormaliseAssetName(normalised);
    const ClientEnvironment& environment = GetClientEnvironment();
    bool searchAll = environment.lite || environment.liteAssets;
    for (int32_t i = 0; i < list.Size(); ++i) {
        const ManifestGroup* group = list.Get(i);
        // Outside the lite modes only optional groups are searched; a file listed in a required
        // group is then not found.
        if (!group->optional && !searchAll) {
            continue;
        }
        // A group whose archive is not open is passed over, so a later group that lists the same
        // file can still answer.
        if (group->files.count(normalised) != 0 && g_assetManager != nullptr &&
            g_assetManager->HasArchive(group->archive)) {
            archive = group->archive;
            return true;
        }
    }
    return false;
}
