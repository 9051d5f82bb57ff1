#include "complete/complete.h"

int getnextfname(std::string&, int cursor) { return cursor; }
