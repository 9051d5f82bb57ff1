#include "base/globals.h"

