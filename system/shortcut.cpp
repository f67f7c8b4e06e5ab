#include "setup/steps.h"

void CreateStartMenuShortcut() {}
