// Loading the translation table from the launcher's own resource; main thread, first step of
// the start-up.
#pragma once

// Finds the resource of type "XML", id 200, in g_instanceHandle's module and loads it into the
// translation table, then sets the language of the registry; does nothing when it is missing.
void LoadTranslationResource();
