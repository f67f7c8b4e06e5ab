#include "payload/catalogue_format.h"
