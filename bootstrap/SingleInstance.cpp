// Bootstrapper's single-instance mutex and the box shown by a second copy.
#include "bootstrap/SingleInstance.h"

#include "bootstrap/Bootstrapper.h"
#include "bootstrap/FatalError.h"
#include "bootstrap/ProcessEnd.h"
#include "framework/core/TranslationLanguage.h"

namespace {
// Takes a named mutex at start-up and, when the name already existed, logs a warning, shows a
// message box in the language from ReadLanguageId and calls EndProcess. The mutex is kept in a
// member, so the name stays taken while that member holds it.
constexpr int kSecondCopyExitCode = -1;
}

const wchar_t* AnotherInstanceText(int language)
{
    switch (language) {
    case 1:
        return L"Une autre instance de ZOR est déjà en cours d'exécution.";
    case 2:
        return L"Un'altra istanza di ZOR è già in esecuzione";
    case 3:
        return L"Eine andere Instanz von ZOR läuft bereits";
    case 4:
        return L"Een ander voorbeeld van ZOR is al actief is";
    case 5:
        return L"La aplicación ZOR ya está en uso";
    case 6:
        return L"Другой пример ZOR уже запущен";
    default:
        return L"Another instance of ZOR is already running";
    }
}

void Bootstrapper::EnsureSingleInstance()
{
    m_instanceMutex = std::make_unique<InstanceMutex>();
    // CreateMutexW also succeeds when the name exists and tells so only through the last error,
    // which is therefore cleared before the call and read straight after it.
    SetLastError(0);
    m_instanceMutex->mutex.Reset(CreateMutexW(nullptr, FALSE, kInstanceMutexName));
    m_instanceMutex->lastError = GetLastError();
    // A mutex that could not be created for another reason does not stop the start-up.
    if (m_instanceMutex->lastError != ERROR_ALREADY_EXISTS) {
        return;
    }
    m_bootLog->LogWarning("Another instance is already running - aborting");
    MessageBoxW(nullptr, AnotherInstanceText(static_cast<int>(ReadLanguageId())),
                GetErrorCaption().c_str(), MB_OK);
    EndProcess(kSecondCopyExitCode);
}
