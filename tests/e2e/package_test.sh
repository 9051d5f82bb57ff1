#!/usr/bin/env bash
# The Debian package, made once from the Release build under test with "cpack -G DEB": its
# name, control fields and exact contents, maintainer scripts that name the shell in
# /etc/shells on install and take it out on removal, the programs and pages run from the
# unpacked tree, the completions where each shell looks, and lintian without an error.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

build=$(dirname "$KESTRUNE")
cache=$build/CMakeCache.txt
grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$cache" && grep -qx 'KES_SANITIZE:BOOL=OFF' "$cache" ||
    skip "the package is made from a Release build without sanitizers"
for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/deps.sh installs it)"
done

arch=$(dpkg --print-architecture)
out=$E2E_TMP/out
deb=$out/kestrune_1.9.1_${arch}.deb
make_package() {
    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$E2E_TMP/cpack.log" 2>&1 ||
        { _why "$(cat "$E2E_TMP/cpack.log")"; return 1; }
}
check "cpack -G DEB makes the package" make_package
check "it is named kestrune_1.9.1_$arch.deb" test -s "$deb"
[ -s "$deb" ] || finish

field() { dpkg-deb -f "$deb" "$1"; }
check "Package" assert_eq "$(field Package)" kestrune
check "Version" assert_eq "$(field Version)" 1.9.1
check "Architecture" assert_eq "$(field Architecture)" "$arch"
check "Section" assert_eq "$(field Section)" shells
# The C library only: the C++ runtime and libutf8proc are linked into the programs.
libc_only() { [[ $(field Depends) =~ ^libc6\ \(\>=\ [0-9.]+\)$ ]] || { _why "Depends: $(field Depends)"; return 1; }; }
check "Depends is the C library, as dpkg-shlibdeps found it" libc_only

# Every file of the package, and nothing else.
expected=$(printf '%s\n' \
    ./usr/bin/kestrune \
    ./usr/bin/qdx \
    ./usr/share/bash-completion/completions/qdx \
    ./usr/share/doc/kestrune/changelog.gz \
    ./usr/share/doc/kestrune/copyright \
    ./usr/share/fish/vendor_completions.d/qdx.fish \
    ./usr/share/man/man1/kestrune.1.gz \
    ./usr/share/man/man1/qdx.1.gz \
    ./usr/share/zsh/vendor-completions/_qdx)
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
check "the package holds exactly its files" assert_eq "$files" "$expected"
owners=$(dpkg-deb -c "$deb" | awk '{print $2}' | sort -u)
check "every file belongs to root" assert_eq "$owners" root/root

# The maintainer scripts, run with stand-ins for add-shell and remove-shell that record their
# words, so the machine's /etc/shells stays as it is.
control=$E2E_TMP/control
dpkg-deb -e "$deb" "$control"
stubs=$E2E_TMP/stubs
mkdir -p "$stubs"
for tool in add-shell remove-shell; do
    printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$tool" "$E2E_TMP/shells.log" >"$stubs/$tool"
    chmod +x "$stubs/$tool"
done
script_does() {   # script, action, expected log ("" for nothing)
    rm -f "$E2E_TMP/shells.log"
    [ -x "$control/$1" ] || { _why "no executable $1"; return 1; }
    PATH=$stubs:/usr/bin:/bin "$control/$1" "$2" || { _why "$1 $2 failed"; return 1; }
    assert_eq "$(cat "$E2E_TMP/shells.log" 2>/dev/null)" "$3"
}
check "postinst configure adds the shell" script_does postinst configure "add-shell /usr/bin/kestrune"
check "postrm remove removes it" script_does postrm remove "remove-shell /usr/bin/kestrune"
check "postrm upgrade keeps it" script_does postrm upgrade ""
check "postrm purge leaves it to remove" script_does postrm purge ""

# The unpacked tree works on its own.
root=$E2E_TMP/root
dpkg-deb -x "$deb" "$root"
check "kestrune --version" assert_eq "$("$root/usr/bin/kestrune" --version)" "kestrune (Kestrune) 1.9.1"
check "qdx --version" assert_eq "$("$root/usr/bin/qdx" --version)" "qdx (Kestrune) 1.9.1"
ran=$(cd "$E2E_TMP" && env -i $(e2e_environment) "$root/usr/bin/kestrune" -q -c 'echo packaged-$((6*7))')
check "kestrune runs a line" assert_eq "$(printf '%s' "$ran" | tr -d '\n')" packaged-42
only_libc() {   # program
    local libs
    libs=$(ldd "$1" | awk '{print $1}' | grep -vE '^(linux-vdso|/lib64/ld-linux|ld-linux)' | sort)
    assert_eq "$libs" "libc.so.6"
}
check "kestrune loads only the C library" only_libc "$root/usr/bin/kestrune"
check "qdx loads only the C library" only_libc "$root/usr/bin/qdx"
if command -v man >/dev/null; then
    renders_cleanly() {   # page file
        local warnings
        warnings=$(MANWIDTH=80 man --warnings -l "$1" 2>&1 >/dev/null)
        [ -z "$warnings" ] || { _why "$warnings"; return 1; }
    }
    for page in kestrune qdx; do
        check "$page.1.gz renders without warnings" renders_cleanly "$root/usr/share/man/man1/$page.1.gz"
    done
    start_shell -e MANPAGER=cat -p "$root/usr/bin/kestrune"
    check "the unpacked shell starts" wait_for ']'
    send_line 'help'
    check "\"help\" opens the packaged manual page" wait_for 'KESTRUNE(1)'
    send_line 'exit'
    check "exit ends the shell" expect_exit 0
else
    echo "skip - man is not installed: the pages are not rendered"
fi

# The completions lie where each shell, as Debian installs it, looks.
looks_in() {   # folder list, folder
    grep -qxF -- "$2" <<<"$1" || { _why "$2 is not among: $(echo $1)"; return 1; }
}
if pkg-config --exists bash-completion 2>/dev/null; then
    check "bash-completion's folder" looks_in "$(pkg-config --variable=completionsdir bash-completion)" \
        /usr/share/bash-completion/completions
else
    echo "skip - bash-completion is not installed"
fi
if command -v zsh >/dev/null; then
    check "in zsh's fpath" looks_in "$(zsh -fc 'print -l $fpath')" /usr/share/zsh/vendor-completions
else
    echo "skip - zsh is not installed"
fi
if command -v fish >/dev/null; then
    check "in fish's completion path" \
        looks_in "$(env HOME="$E2E_HOME" fish -c 'printf "%s\n" $fish_complete_path')" /usr/share/fish/vendor_completions.d
else
    echo "skip - fish is not installed"
fi

lintian_clean() {
    local report
    report=$(lintian --fail-on error "$deb" 2>&1) || { _why "$report"; return 1; }
    echo "$report" | grep -v 'root privileges' | sed 's/^/     lintian: /'
    return 0
}
check "lintian reports no error" lintian_clean
finish
