# bash completion for qdx: its options, and the drives KESTRUNE_DRIVES defines.
_qdx() {
    COMPREPLY=()
    local qdx_cur=${COMP_WORDS[COMP_CWORD]} qdx_word qdx_drive qdx_dir qdx_names=
    # After "--" a word beginning with "-" is a name.
    for qdx_word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
        [ "$qdx_word" = -- ] && qdx_names=1
    done
    if [ -z "$qdx_names" ] && [[ $qdx_cur == -* ]]; then
        COMPREPLY=($(compgen -W '-h --help --version --drives --' -- "$qdx_cur"))
        return 0
    fi
    while IFS=$'\t' read -r qdx_drive qdx_dir; do
        [[ $qdx_drive == "$qdx_cur"* ]] && COMPREPLY+=("$qdx_drive")
    done < <(command qdx --drives 2>/dev/null)
    return 0
}
complete -F _qdx qdx
