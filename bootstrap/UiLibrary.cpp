// Placeholder of the user-interface library binding: nothing is loaded in this build.
#include "bootstrap/UiLibrary.h"

bool UnloadUiLibrary()
{
    return true;
}
