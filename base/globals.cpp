#include "base/globals.h"

volatile std::sig_atomic_t tobreak = 0;
