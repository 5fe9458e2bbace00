// What the launcher's test drivers set up before their steps, as the launcher itself does: the
// program's own folder as the working directory, the plain file system, a boot log of every
// level there as g_bootLog, and the instance handle. One per process, on the main thread.
#pragma once

#include "bootstrap/BootLog.h"

class DriverStart {
public:
    DriverStart();
    DriverStart(const DriverStart&) = delete;
    DriverStart& operator=(const DriverStart&) = delete;

    CKest::BootLogEnabled& Log() { return m_log; }

private:
    // Made before the log, which opens its file in the folder through the file system.
    struct Folder {
        Folder();
    };

    Folder m_folder;
    CKest::BootLogEnabled m_log;
};
