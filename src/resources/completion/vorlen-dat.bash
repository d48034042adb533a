# bash completion for vorlen-dat                          -*- shell-script -*-

# One line per command: its name, its options (comma-separated; --help is
# always offered), then the kinds of its operands in order, the last one
# repeating when it ends in "...". Kinds: dat (an archive), file, dir, id (an
# identifier of the archive given first), command, mountoption (ro, rw), and
# none (free text such as a new identifier or a position: nothing to offer).
_vorlen_dat_commands=(
    # command     options (- none)                         operands
    'list         --json                                   dat'
    'info         --json                                   dat id'
    'create       --force,--null,-T,--files-from           dat file...'
    'add          --null,-T,--files-from,--convert,--like,--dither,--background dat file...'
    'remove       --first                                  dat id...'
    'replace      --first,--at,--convert,--dither,--background dat id file'
    'rename       --force,--first,--at                     dat id none'
    'move         --first,--at                             dat id none'
    'extract      --force,-o,--output,--convert,--soundfont dat id'
    'extract-all  --force,--convert,--soundfont             dat dir id...'
    'check        --strict                                 dat'
    'relist       --force                                  dat'
    'diff         --json                                   dat dat'
    'textconv     --ids                                    dat'
    'unpack       --force,--convert                        dat dir'
    'pack         --force,--convert,--dither,--background  dir dat'
    'mount        -f,--foreground,--options                dat dir'
    'help         -                                        command'
)
# Options that take a value, and the kind of the value.
_vorlen_dat_option_values=(
    '-o            file'
    '--output      file'
    '-T            file'
    '--files-from  file'
    '--at          none'
    '--options     mountoption'
    '--like        none'
    '--background  none'
    '--soundfont   file'
)

# The word as the shell will read it, for the quoting people type at a
# prompt: backslashes, single and double quotes, a leading ~/. Never eval'd.
_vorlen_dat_dequote() {
    local in=$1 out='' quote='' c i
    # shellcheck disable=SC2088 # the typed tilde, which the shell would expand
    [[ $in == '~/'* ]] && in=$HOME/${in:2}
    for ((i = 0; i < ${#in}; i++)); do
        c=${in:i:1}
        if [[ $quote == "'" ]]; then
            if [[ $c == "'" ]]; then quote=; else out+=$c; fi
        elif [[ $c == \\ ]]; then
            # Within double quotes a backslash quotes only $ ` " and itself.
            if [[ $quote == '"' && ${in:i+1:1} != [\$\`\"\\] ]]; then
                out+=$c
            else
                ((i++))
                out+=${in:i:1}
            fi
        elif [[ $quote == '"' ]]; then
            if [[ $c == '"' ]]; then quote=; else out+=$c; fi
        elif [[ $c == "'" || $c == '"' ]]; then
            quote=$c
        else
            out+=$c
        fi
    done
    printf '%s' "$out"
}

# The text of a JSON string's inside, as vorlen-dat list --json writes an
# identifier, in REPLY; fails for one that no argument can carry (a NUL
# byte). vorlen-dat escapes only \" \\ \b \f \n \r \t and \u00XX (a control
# character; from U+0080 it stands for that code point in UTF-8, as typed).
_vorlen_dat_json_text() {
    local in=$1 out='' c i code
    REPLY=$in
    [[ $in == *\\* ]] || return 0
    for ((i = 0; i < ${#in}; i++)); do
        c=${in:i:1}
        if [[ $c != \\ ]]; then
            out+=$c
            continue
        fi
        ((i++))
        c=${in:i:1}
        case $c in
            b) out+=$'\b' ;;
            f) out+=$'\f' ;;
            n) out+=$'\n' ;;
            r) out+=$'\r' ;;
            t) out+=$'\t' ;;
            u)
                code=${in:i+1:4}
                ((i += 4))
                [[ $code == 00[0-9a-fA-F][0-9a-fA-F] && $code != 0000 ]] || return 1
                code=$((16#$code))
                if ((code < 0x80)); then
                    printf -v c '\\x%02X' "$code"
                else
                    printf -v c '\\x%X\\x%X' $((0xC0 | code >> 6)) $((0x80 | (code & 0x3F)))
                fi
                printf -v c '%b' "$c"
                out+=$c
                ;;
            *) out+=$c ;;
        esac
    done
    REPLY=$out
}

# Adds to COMPREPLY the candidates that begin with what was typed.
_vorlen_dat_offer() {
    local typed=$1 candidate
    shift
    for candidate in "$@"; do
        [[ $candidate == "$typed"* ]] && COMPREPLY+=("$candidate")
    done
}

_vorlen_dat_complete_kind() {
    local kind=${1%...} cur=$2 archive=${3:-} typed line
    typed=$(_vorlen_dat_dequote "$cur")
    case $kind in
        mountoption)
            _vorlen_dat_offer "$typed" ro rw
            ;;
        command)
            local entry names=()
            for entry in "${_vorlen_dat_commands[@]}"; do names+=("${entry%% *}"); done
            _vorlen_dat_offer "$typed" "${names[@]}"
            ;;
        id)
            [[ -n $archive && -f $archive ]] || return
            local ids=() printable=() escaped
            # The JSON list, one entry per line, says every byte of an
            # identifier unambiguously, where the plain list shows a control
            # character and the text "\x01" alike.
            while IFS= read -r line; do
                [[ $line == '  {"id": "'* ]] || continue
                escaped=${line#'  {"id": "'}
                # Within the string every quote is escaped, so this ends it.
                escaped=${escaped%%'", "type": '*}
                _vorlen_dat_json_text "$escaped" || continue
                ids+=("$REPLY")
                # JSON escapes every control character, and nothing else but \" and \\.
                if [[ ${escaped//\\[\\\"]/} == *\\* ]]; then printable+=(''); else printable+=(1); fi
            done < <("$program" list --json -- "$archive" 2>/dev/null)
            local i quoted
            if [[ $cur == [\'\"]* ]]; then
                # Within a quote the user opened, readline closes it and
                # quotes what needs it, as it does for file names; a control
                # character cannot be written there, so its identifier is not
                # offered.
                compopt -o filenames 2>/dev/null
                for i in "${!ids[@]}"; do
                    [[ -n ${printable[i]} && ${ids[i]} == "$typed"* ]] && COMPREPLY+=("${ids[i]}")
                done
            else
                # Outside one it cannot be trusted with "$(" and ")"; %q
                # writes a control character as $'\001'.
                for i in "${!ids[@]}"; do
                    [[ ${ids[i]} == "$typed"* ]] || continue
                    printf -v quoted '%q' "${ids[i]}"
                    COMPREPLY+=("$quoted")
                done
            fi
            ;;
        none) ;;
        dir)
            compopt -o filenames 2>/dev/null
            mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -d -- "$typed")
            ;;
        dat)
            compopt -o filenames 2>/dev/null
            mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -d -- "$typed"; compgen -f -X '!*.[dD][aA][tT]' -- "$typed")
            # No archive here: any file will do.
            [[ ${#COMPREPLY[@]} -eq 0 ]] && mapfile -t COMPREPLY < <(compgen -f -- "$typed")
            ;;
        *)
            compopt -o filenames 2>/dev/null
            mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -f -- "$typed")
            ;;
    esac
}

_vorlen_dat() {
    COMPREPLY=()
    local cword=$COMP_CWORD cur=${COMP_WORDS[COMP_CWORD]}
    # The program typed (build/vorlen-dat...) is the one asked for identifiers.
    local program
    program=$(_vorlen_dat_dequote "${COMP_WORDS[0]}")

    if ((cword == 1)); then
        _vorlen_dat_offer "$cur" --help --version
        _vorlen_dat_complete_kind command "$cur"
        return
    fi

    local command=${COMP_WORDS[1]} entry name option_list kinds_text options=() kinds=()
    for entry in "${_vorlen_dat_commands[@]}"; do
        read -r name option_list kinds_text <<<"$entry"
        [[ $name == "$command" ]] || continue
        [[ $option_list != - ]] && IFS=, read -r -a options <<<"$option_list"
        read -r -a kinds <<<"$kinds_text"
        break
    done
    ((${#kinds[@]})) || return
    options+=(--help)

    # The words before the cursor: options, their values and operands.
    local i word pending='' ended='' operands=()
    for ((i = 2; i < cword; i++)); do
        word=${COMP_WORDS[i]}
        if [[ -n $pending ]]; then
            # bash hands "--output=x" over as "--output" "=" "x".
            [[ $word == = && ${COMP_WORDS[i - 1]} == --* ]] || pending=
            continue
        fi
        if [[ -z $ended && $word == -?* ]]; then
            [[ $word == -- ]] && ended=1
            pending=$(_vorlen_dat_value_kind "$word")
            continue
        fi
        operands+=("$word")
    done
    if [[ -n $pending && ( $cur != = || ${COMP_WORDS[cword - 1]} == --* ) ]]; then
        [[ $cur == = ]] && cur=''
        _vorlen_dat_complete_kind "$pending" "$cur"
        return
    fi

    if [[ -z $ended && $cur == -* ]]; then
        _vorlen_dat_offer "$cur" "${options[@]}"
        return
    fi
    local n=${#operands[@]} kind archive=''
    if ((n < ${#kinds[@]})); then
        kind=${kinds[n]}
    else
        kind=${kinds[-1]}
        [[ $kind == *... ]] || return
    fi
    ((n > 0)) && archive=$(_vorlen_dat_dequote "${operands[0]}")
    _vorlen_dat_complete_kind "$kind" "$cur" "$archive"
}

# The kind of the value an option takes, or nothing.
_vorlen_dat_value_kind() {
    local entry option kind
    for entry in "${_vorlen_dat_option_values[@]}"; do
        read -r option kind <<<"$entry"
        [[ $option == "$1" ]] && printf '%s' "$kind" && return
    done
}

complete -F _vorlen_dat vorlen-dat
