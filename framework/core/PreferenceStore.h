// Key-value settings kept in an XML document below one root element, and the process-wide
// store for "preferences.xml" in the working directory. Each store guards its document with
// its own lock; loading and saving the file also take g_preferencesLock, always first.
#pragma once

#include "framework/core/Mutex.h"
#include "framework/core/XMLDocument.h"

#include <map>
#include <memory>
#include <string>

namespace CKest {
class IFile;
}

// One setting as the store hands it out.
struct PreferenceValue {
    std::string value;
    // "string" is the only tag written and the only one GetString accepts.
    std::string type;
};

// The contents of a store: values kept for the process only, and the document of the file.
class PreferenceDocument {
public:
    explicit PreferenceDocument(const std::string& rootName);

    // A key beginning with '/' is a full path; any other becomes "/" + root + "/" + key.
    std::string MakePath(const std::string& key) const;
    // The cached value of the path, else the first element at it (text and its type
    // attribute); false when neither exists.
    bool Get(const std::string& key, PreferenceValue& out);
    // cacheOnly: into the cache only. Otherwise the element at the path gets the value as its
    // text and one attribute type, replacing whatever it held, or is added with its missing
    // ancestors. False when the path cannot be placed in the document (its first component is
    // not the root's name, it has an empty component, or it names the root itself); the
    // document is then unchanged.
    bool Set(const std::string& key, const PreferenceValue& value, bool cacheOnly);

    // Full path to value; never written to the file.
    std::map<std::string, PreferenceValue> cache;
    XMLDocument document;
    std::string rootName;
};

class PreferenceStore {
public:
    explicit PreferenceStore(const std::string& rootName);
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    // An empty document and cache with the same root name.
    void Reset();
    // Parses the whole file (and closes it); on success it replaces the contents. False for a
    // null file or malformed XML, and the store is unchanged.
    bool Load(CKest::IFile* file);
    // Writes the document to an open file; true when every byte was written. The caller
    // closes the file.
    bool Save(CKest::IFile* file);
    // The value when the setting exists with the type exactly "string", else defaultValue.
    std::string GetString(const std::string& key, const std::string& defaultValue);
    // Stores a "string" setting; false when it cannot be stored (see PreferenceDocument::Set).
    bool SetString(const std::string& key, const std::string& value, bool cacheOnly);

private:
    std::unique_ptr<PreferenceDocument> document;
    Mutex lock;
};

// The store of "preferences.xml" (root "options").
extern PreferenceStore g_preferences;
// Serialises loading and saving "preferences.xml".
extern Mutex g_preferencesLock;
// Set by the first GetPreferences, also when that load fails.
extern bool g_preferencesLoaded;
// A second store (root "options") for "internal.xml"; never loaded or saved here.
extern PreferenceStore g_internalPreferences;

// The store of "preferences.xml", loaded from the file on the first call only.
PreferenceStore& GetPreferences();
// Reads "preferences.xml" from the working directory into g_preferences; false when the file
// cannot be opened or parsed (the store then keeps what it held).
bool LoadPreferences();
// Writes g_preferences to "preferences.xml.tmp" beside the file, flushes it and puts it in
// place of "preferences.xml" in one move, so a failed save leaves the old file whole. False
// when the temporary file cannot be written completely or cannot replace the old file.
bool SavePreferences();
