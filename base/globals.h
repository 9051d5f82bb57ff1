// Process-wide state shared by the shell's modules, and the limits every module keeps.
#pragma once

#include <csignal>
#include <cstddef>
#include <optional>
#include <string>

// Limits a user can observe.
inline constexpr std::size_t kLineMax = 1024;       // characters a command line may hold
inline constexpr std::size_t kTypedMax = 1023;      // characters the editor takes from the keyboard
inline constexpr std::size_t kPasteMax = 1 << 20;   // bytes of one paste (its lines queued)
inline constexpr std::size_t kTitleMax = 71;        // characters of the shell's own window title
inline constexpr std::size_t kTaskTitleMax = 60;    // characters of a composed task title
inline constexpr int kProgressWidth = 79;           // columns of the scan's progress field
inline constexpr int kStaleTempSeconds = 60;        // age at which a killed write's temporary file goes
inline constexpr std::size_t kProgramNameMax = 63;  // characters of a running program's title name
inline constexpr int kDispatchDepthMax = 64;        // command lines dispatched inside one another
inline constexpr const char kVersion[] = "1.9.1";

// Options (set at start-up). The options a lower layer reads live with that layer: -b in
// terminal/title.h, -o in editor/line_editor.h, -t and -w in complete/complete.h.
extern bool OpeningMsg;         // cleared by -q: credits and expansion echo
extern bool autoqdx;            // -y: a failed cd falls back to the directory finder

// Title.
extern std::string Title;       // the shell's own title, at most kTitleMax characters
extern bool titleset;           // the user gave a title with "title"

// The current and previous directory as recorded by the main loop (none before recording).
extern std::optional<std::string> cwd;
extern std::optional<std::string> pcwd;

// Dispatcher state (its history recording switch, toadd, is the history store's).
extern bool isalias;  // an alias expansion is being dispatched
extern bool isext;    // an association's command is being dispatched
extern int sysret;    // return code of the last launched command

// Saves a flag and restores it when the scope ends (used around nested dispatches).
class FlagSaver {
public:
    explicit FlagSaver(bool& flag) : flag_(flag), saved_(flag) {}
    FlagSaver(bool& flag, bool value) : flag_(flag), saved_(flag) { flag_ = value; }
    ~FlagSaver() { flag_ = saved_; }
    FlagSaver(const FlagSaver&) = delete;
    FlagSaver& operator=(const FlagSaver&) = delete;

private:
    bool& flag_;
    bool saved_;
};
