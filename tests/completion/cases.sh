# Completion cases, sourced by run.sh: check SETUP LINE EXPECTED-LINE EXPECTED-MATCHES.
# The fixture: TARVIC.MDF and grafix.mdf in $T/man (VAREK), LOCAL.MDF beside varek in $T/bin,
# OTHER.MDF in $T/other, nothing in $T/empty; the shell stands in $T/work. An installed varek in
# $prefix/bin with QUARTZ.MDF in its data directory, QUILL.MDF in $T/more/q, QUEUE.MDF in
# $T/more/qcwd, and QUIET.MDF beside it.

# Keywords: the names that begin with the word, from every manual, in either letter case.
check : 'varek str' 'varek str' 'StrUpper strcat strcpy strlen strncpy strokeText strtok'
check : 'varek strc' 'varek strc' 'strcat strcpy'
check : 'varek strcp' 'varek strcpy ' ''
check : 'varek STRCP' 'varek strcpy ' ''
check : 'varek vers' 'varek version ' ''
check : 'varek mem' 'varek mem' 'memcpy memmove'
# Names and descriptions in Japanese; a name that no character set holds is left out.
check : 'varek 文字' 'varek 文字' '文字列長 文字数'
check : 'varek 文字列' 'varek 文字列長 ' ''
check 'export VCHARSET=UTF-8' 'varek 文字列' 'varek 文字列長 ' ''
check 'export VCHARSET=' 'varek strc' 'varek strc' 'strcat strcpy'
# A locale that is not installed: its name gives the character set, as varek takes it.
check_run 'export LC_ALL=xx_YY.UTF-8' 'varek 文字列' '文字列長'
# -c: letter case exactly, wherever the switch stands; -i after it folds again.
check : 'varek -c Str' 'varek -c StrUpper ' ''
check : 'varek -c str' 'varek -c str' 'strcat strcpy strlen strncpy strokeText strtok'
check : 'varek -ci STRC' 'varek -ci strc' 'strcat strcpy'
# manual:keyword, by name in any letter case, by wildcard and by alias.
check : 'varek tar' 'varek tarvic:' ''
check : 'varek gr' 'varek grafix:' ''
check : 'varek tarvic:strc' 'varek tarvic:strc' 'strcat strcpy'
check : 'varek tarvic:strcp' 'varek tarvic:strcpy ' ''
check : 'varek GRAFIX:str' 'varek GRAFIX:strokeText ' ''
check : 'varek t*:ver' 'varek t*:version ' ''
check : 'varek nosuch:str' 'varek nosuch:str' ''
check 'export VALIAS=c:TARVIC,g:GRAFIX' 'varek g:' 'varek g:' 'gline strokeText version'
check 'export VALIAS=c:TARVIC,g:GRAFIX' 'varek c' 'varek c:' ''
check 'export VALIAS=a:b,:x,gx:GRAFIX' 'varek g' 'varek g' 'gline grafix:'
# An alias name runs up to the next ':', commas and all; its manual up to the next ','.
check_run 'export VALIAS=xa,xb:GRAFIX,ya:T:X,yb:GRAFIX' 'varek xa' 'xa,xb:'
check_run 'export VALIAS=xa,xb:GRAFIX,ya:T:X,yb:GRAFIX' 'varek yb' 'yb:'
# The directories varek searches: its own, MAN without VAREK, the current one, -l<dir> alone.
check : 'varek loc' 'varek local' 'local: localtime'
check "ln -sf $T/bin/varek $T/link/varek" "$T/link/varek localt" "$T/link/varek localtime " ''
check 'unset VAREK; export MAN=$PWD/../man' 'varek tar' 'varek tarvic:' ''
check 'unset VAREK; cd ../man' 'varek gr' 'varek grafix:' ''
check : "varek -l$T/other str" "varek -l$T/other strdup " ''
check : "varek -l$T/other t" "varek -l$T/other t" ''
# The installed varek, run from PATH: the data directory in place of its own, between VAREK
# and the current directory; QUIET.MDF beside the program is not searched.
installed="export PATH=$prefix/bin:\$PATH"
check "$installed VAREK=$T/more/q; cd $T/more/qcwd" 'varek q' 'varek qu' \
  'quartz: quartzname queue: queuename quill: quillname'
check "$installed; unset VAREK" 'varek quar' 'varek quartz' 'quartz: quartzname'
check "$installed; unset VAREK" 'varek quartzn' 'varek quartzname ' ''
check "$installed; unset VAREK" 'varek quie' 'varek quie' ''
# An alias named as the prefix and '*': the manual part would select its manual alone.
check "$installed VAREK=$T/more/q VALIAS='qu*:GRAFIX'; cd $T/more/qcwd" 'varek qu' 'varek qu' \
  'qu\*: quartz: quartzname queue: queuename quill: quillname'
# Nothing to offer, and nothing on the screen: no index files, no directory, not an index.
check : "varek -l$T/empty str" "varek -l$T/empty str" ''
check "export VAREK=$T/nowhere" 'varek tar' 'varek tar' ''
check : 'varek notes' 'varek notes' ''
check : 'varek fold' 'varek fold' ''
# Switches, and the directory after -l.
check : 'varek -' 'varek -' '--help --manuals --version -a -c -i -k -l -t'
check : 'varek --' 'varek --' '--help --manuals --version'
check : 'varek --m' 'varek --manuals ' ''
check : 'varek --v' 'varek --version ' ''
check : 'varek -atl../o' 'varek -atl../other/' ''
# The long options and -a do not change the names offered.
check : 'varek --manuals -a strc' 'varek --manuals -a strc' 'strcat strcpy'
check : 'varek --help str' 'varek --help str' 'StrUpper strcat strcpy strlen strncpy strokeText strtok'
check : 'varek -kl../o' 'varek -kl../other/' ''
check : "varek -l$T/oth" "varek -l$T/other/" ''
check : 'varek -l' 'varek -lsub\ dir/' ''
check : 'varek -Il../' 'varek -Il../' 'bin/ empty/ link/ man/ more/ other/ work/'

# Names that the shell would take apart, expand or run: each completes to a word that the
# shell hands to varek as it stands, entry names and manual names alike.
for name in "${hostile_names[@]}"; do
  case $name in
    [~=]*) typed=\\${name:0:2} ;; # typed quoted, as it must be
    *) typed=${name:0:1} ;;
  esac
  check_run "export VAREK=$T/more/hostile VCHARSET=" "varek $typed" "$name"
done
check_run "export VAREK=$T/more/hostile VCHARSET=" 'varek m' 'm$(touch${IFS}pwned)x:'
check_run "export VAREK=$T/more/hostile VCHARSET=" 'varek n' "n'q\"d;x:"
check_run "export VAREK=$T/more/hostile VCHARSET= VALIAS='o|p&:ZOO'" 'varek o' 'o|p&:'
check_run "export VAREK=$T/more/hostile VCHARSET=" 'varek ZOO:a' 'ZOO:a$(touch${IFS}pwned)x'
# Typed in quotes, the rest follows in the same quotes.
check_run "export VAREK=$T/more/hostile VCHARSET=" "varek 'c" "c'q\"d"
check_run "export VAREK=$T/more/hostile VCHARSET=" 'varek "a' 'a$(touch${IFS}pwned)x'
check_run "export VAREK=$T/more/hostile VCHARSET=" 'varek "i' 'i!x'
check_run "export VAREK=$T/more/hostile VCHARSET=" 'varek a\$\(' 'a$(touch${IFS}pwned)x'
# A manual name led by '-' or '/' is left out: it would make a switch.
check "export VALIAS=/slash:ZZ,-al:ZZ" "varek -l$T/more/switchy " "varek -l$T/more/switchy z" 'zeta zz:'

# A quoted -l directory, unquoted as the shell unquotes it; '~' and '$D' there as typed.
check_run : "varek -l'$T/more/my dir' kwa" "-l$T/more/my dir" kwalpha
check_run : "varek -l\"$T/more/my dir\" kwa" "-l$T/more/my dir" kwalpha
check_run : "varek -l$T/more/my\\ dir kwa" "-l$T/more/my dir" kwalpha
check_run : "varek '-l$T/more/my dir' kwa" "-l$T/more/my dir" kwalpha
check "cd $T/more" 'varek -l~/sub kwt' 'varek -l~/sub kwtilde ' ''
check "cd $T/more" "varek -l'\$D' kwd" "varek -l'\$D' kwdollar " ''
check : "varek '-l\$(touch\${IFS}pwned)' kw" "varek '-l\$(touch\${IFS}pwned)' kw" ''

# 10,000 aliases: a Tab answers in well under a second (parsing them alias by alias, each time
# from a copy of the rest of the list, took half a minute).
check_time "source $T/valias.sh" 'varek strcp' 3000
