/*
 * Defines the single process-wide install state that the steps share.
 */
#include "setup/install_state.h"

InstallStateRecord InstallState;
