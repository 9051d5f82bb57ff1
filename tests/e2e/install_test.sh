#!/usr/bin/env bash
# `cmake --install` puts both programs and both manual pages where PATH and man find them, the
# pages render without warnings, and "help" in the installed shell opens its manual page.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

build=$(dirname "$KESTRUNE")
prefix=$E2E_TMP/prefix
check "cmake --install succeeds" cmake --install "$build" --prefix "$prefix"
for f in bin/kestrune bin/qdx share/man/man1/kestrune.1 share/man/man1/qdx.1; do
    check "installs $f" test -s "$prefix/$f"
done

if ! command -v man >/dev/null; then
    echo "skip - man is not installed: the pages are not rendered"
    finish
fi
renders_cleanly() {   # page file
    local warnings
    warnings=$(MANWIDTH=80 man --warnings -l "$1" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { _why "$warnings"; return 1; }
}
for page in kestrune qdx; do
    check "man renders $page(1) without warnings" renders_cleanly "$prefix/share/man/man1/$page.1"
done

start_shell -e "MANPATH=$prefix/share/man" -e MANPAGER=cat -p "$prefix/bin/kestrune"
check "the installed shell starts" wait_for ']'
send_line 'help'
check "\"help\" opens the shell's manual page" wait_for 'KESTRUNE(1)'
send_line 'help qdx'
check "\"help qdx\" opens the finder's page" wait_for 'QDX(1)'
send_line 'exit'
check "exit ends the shell" expect_exit 0
finish
