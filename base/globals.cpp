#include "base/globals.h"
