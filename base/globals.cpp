#include "base/globals.h"

bool titlebar = false;
bool OpeningMsg = true;
bool InsertModeDefault = true;
bool ToggleFilename = false;
bool PopupWindow = false;
bool autoqdx = false;

std::string Title;
bool titleset = false;

volatile std::sig_atomic_t tobreak = 0;

std::optional<std::string> cwd;
std::optional<std::string> pcwd;

bool toadd = true;
bool isalias = false;
bool isext = false;
int sysret = 0;

bool virkey = false;
