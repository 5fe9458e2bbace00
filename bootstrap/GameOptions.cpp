// WriteStartupOptions through the XML writer and the plain-directory file system.
#include "bootstrap/GameOptions.h"

#include "framework/core/XMLDocument.h"
#include "framework/fileal/FileALDirect.h"

namespace {
// Builds the options as an XML tree in memory and then writes them out for the game client. The
// tree is complete before the file is opened, so the open file only has to take the finished
// document.
const char kStartupOptionsFile[] = "dededa_startup.xml";
}

void WriteStartupOptions(const std::string& assetServer, const std::string& tournamentListServer,
                         bool useProxy)
{
    XMLDocument document = XMLDocument::FromRootName("options");
    XMLElement general("general");
    general.AddChild(XMLElement::FromNameAndText("assetserver", assetServer));
    general.AddChild(XMLElement::FromNameAndText("tournamentlistserver", tournamentListServer));
    // Stored as a word, because the element holds text.
    general.AddChild(XMLElement::FromNameAndText("useproxy", useProxy ? "true" : "false"));
    document.root.AddChild(general);

    // Without a file system the options are dropped silently.
    if (g_fileSystem == nullptr) {
        return;
    }
    ScopedFile file(g_fileSystem->OpenWrite(kStartupOptionsFile));
    if (file.IsEmpty()) {
        return;
    }
    document.WriteToFile(file.Get());
}
