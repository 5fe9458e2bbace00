// Preference documents and stores, and loading and saving "preferences.xml".
#include "framework/core/PreferenceStore.h"

#include "framework/core/Strings.h"
#include "framework/core/XMLPath.h"
#include "framework/fileal/FileALDirect.h"

// Keeps settings as typed elements of an XML document, with a process-only cache in front of it,
// and loads and saves one store as a file. GetString and SetString take the store's lock and pass
// the key on to the document object, which turns it into a full path naming a cache entry or an
// element. The file functions take g_preferencesLock before the store's own lock, and keeping that
// order prevents a deadlock between two threads.
static const char kPreferencesFileName[] = "preferences.xml";
static const char kTemporarySuffix[] = ".tmp";
static const char kTypeAttribute[] = "type";
static const char kStringType[] = "string";

Mutex g_preferencesLock;
bool g_preferencesLoaded = false;
PreferenceStore g_preferences("options");
PreferenceStore g_internalPreferences("options");

PreferenceDocument::PreferenceDocument(const std::string& rootName) : rootName(rootName) {}

// With the root name "options", the keys "a/b" and "/options/a/b" both give "/options/a/b", so
// either form reaches the same setting.
std::string PreferenceDocument::MakePath(const std::string& key) const {
    if (!key.empty() && key[0] == '/') {
        return key;
    }
    return "/" + rootName + "/" + key;
}

bool PreferenceDocument::Get(const std::string& key, PreferenceValue& out) {
    std::string path = MakePath(key);
    auto cached = cache.find(path);
    if (cached != cache.end()) {
        out = cached->second;
        return true;
    }
    XMLElement* element = document.FindElement(path);
    if (!element) {
        return false;
    }
    const XMLAttribute* type = element->FindAttribute(kTypeAttribute);
    out.value = element->text;
    // An element without the attribute is still found, but its empty type makes GetString answer
    // the default.
    out.type = type ? type->value : std::string();
    return true;
}

bool PreferenceDocument::Set(const std::string& key, const PreferenceValue& value,
                             bool cacheOnly) {
    std::string path = MakePath(key);
    if (cacheOnly) {
        cache[path] = value;
        return true;
    }
    // A setting is an element below the root: an empty leaf or the root itself would put
    // the value in place of the whole document, and an empty component would store it where
    // the same key never finds it.
    std::string leaf = GetPathLeaf(path);
    std::string parent = GetPathParent(path);
    if (leaf.empty() || parent == "/" || path.find("//") != std::string::npos) {
        return false;
    }
    XMLElement setting = XMLElement::FromNameAndText(leaf, value.value);
    setting.AddAttribute(XMLAttribute(kTypeAttribute, value.type));
    if (XMLElement* existing = document.FindElement(path)) {
        *existing = setting;
        return true;
    }
    return document.AddElementAtPath(parent, setting);
}

PreferenceStore::PreferenceStore(const std::string& rootName)
    : document(new PreferenceDocument(rootName)) {}

// Members are destroyed in reverse order, so the lock would go first; the explicit reset frees the
// document while the lock still exists.
PreferenceStore::~PreferenceStore() { document.reset(); }

void PreferenceStore::Reset() {
    ScopedLock guard(lock);
    // The new document is built from the old one's root name before reset deletes the old one.
    document.reset(new PreferenceDocument(document->rootName));
}

bool PreferenceStore::Load(CKest::IFile* file) {
    if (!file) {
        return false;
    }
    ScopedLock guard(lock);
    // Parsing goes into a local document, so malformed XML is noticed before Reset throws the
    // current contents away.
    XMLDocument parsed;
    if (!parsed.Load(file)) {
        return false;
    }
    // Reset takes the same lock again, which works only because Mutex is recursive. It also
    // empties the cache, so values set with cacheOnly do not survive a successful load.
    Reset();
    document->document = std::move(parsed);
    return true;
}

bool PreferenceStore::Save(CKest::IFile* file) {
    if (!file) {
        return false;
    }
    ScopedLock guard(lock);
    return document->document.WriteToFile(file);
}

std::string PreferenceStore::GetString(const std::string& key, const std::string& defaultValue) {
    ScopedLock guard(lock);
    PreferenceValue found;
    if (document->Get(key, found) && found.type == kStringType) {
        return found.value;
    }
    return defaultValue;
}

bool PreferenceStore::SetString(const std::string& key, const std::string& value,
                                bool cacheOnly) {
    ScopedLock guard(lock);
    return document->Set(key, PreferenceValue{value, kStringType}, cacheOnly);
}

PreferenceStore& GetPreferences() {
    ScopedLock guard(g_preferencesLock);
    if (!g_preferencesLoaded) {
        LoadPreferences();
    }
    return g_preferences;
}

// The full path of "preferences.xml", or "" when the working directory is unknown.
static std::string PreferencesFilePath() {
    std::string directory = GetWorkingDirectory();
    return directory.empty() ? std::string() : directory + "/" + kPreferencesFileName;
}

bool LoadPreferences() {
    ScopedLock guard(g_preferencesLock);
    // Set before the attempt, so that a missing or malformed file is not tried again by every
    // later GetPreferences call.
    g_preferencesLoaded = true;
    std::string path = PreferencesFilePath();
    if (path.empty() || !g_fileSystem) {
        return false;
    }
    return g_preferences.Load(g_fileSystem->OpenRead(path));
}

bool SavePreferences() {
    ScopedLock guard(g_preferencesLock);
    std::string path = PreferencesFilePath();
    if (path.empty() || !g_fileSystem) {
        return false;
    }
    std::string temporaryPath = path + kTemporarySuffix;
    ScopedFile temporary(g_fileSystem->OpenWrite(temporaryPath));
    if (temporary.IsEmpty()) {
        return false;
    }
    bool written = g_preferences.Save(temporary.Get()) && temporary.Get()->Flush();
    // The file is closed before the move, because Windows can refuse to rename a file that is
    // still open.
    temporary.Close();
    if (written && MoveFileExW(Utf8ToWide(temporaryPath).c_str(), Utf8ToWide(path).c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    // Reached after a failed write, flush or move; the partial or unused temporary file is
    // removed.
    g_fileSystem->Delete(temporaryPath);
    return false;
}
