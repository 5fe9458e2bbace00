// Resource and control identifiers of the user-interface library, shared by its resource
// script, its dialog code and its tests.
#pragma once

#define IDD_SPLASH_DIALOG 107
#define IDC_SPLASH_PICTURE 1008
#define IDC_SPLASH_PROGRESS 1000
#define IDC_SPLASH_STATUS 1001
#define IDB_SPLASH 222
#define IDI_SPLASH_ICON 129
