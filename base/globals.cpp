#include "base/globals.h"

bool OpeningMsg = true;
bool autoqdx = false;

std::string Title;
bool titleset = false;

std::optional<std::string> cwd;
std::optional<std::string> pcwd;

bool isalias = false;
bool isext = false;
int sysret = 0;
