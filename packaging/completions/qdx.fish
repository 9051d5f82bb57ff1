# fish completion for qdx: its options, and the drives KESTRUNE_DRIVES defines.
complete -c qdx -f
complete -c qdx -s h -l help -d 'show the help and exit'
complete -c qdx -l version -d 'show the version and exit'
complete -c qdx -l drives -d 'list the drives'
complete -c qdx -a '(command qdx --drives 2>/dev/null)'
