#!/bin/sh
# zelctl conv: exit codes, and byte-exact round trips through standard input and output.
# usage: conv_test.sh PATH_TO_ZELCTL
set -u
zelctl=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/zelctl-conv.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0

fail() { echo "FAIL: $*"; failed=1; }

# hex of a file, one line
hex() { od -An -tx1 -v "$1" | tr -d ' \n'; }

# expect_exit NAME CODE ARGS...: runs zelctl conv ARGS with empty input.
expect_exit() {
  name=$1 code=$2; shift 2
  "$zelctl" conv "$@" </dev/null >"$work/out" 2>"$work/err"
  rc=$?
  [ "$rc" -eq "$code" ] || fail "$name: exit $rc, expected $code"
  if [ "$code" -eq 2 ]; then
    [ -s "$work/out" ] && fail "$name: output on stdout"
    grep -q '^usage: zelctl conv' "$work/err" || fail "$name: no usage line on stderr"
  fi
}

# expect_hex NAME INPUT_FILE EXPECTED_HEX ARGS...
expect_hex() {
  name=$1 in=$2 want=$3; shift 3
  "$zelctl" conv "$@" <"$in" >"$work/out" || fail "$name: exit $?"
  got=$(hex "$work/out")
  [ "$got" = "$want" ] || fail "$name: got $got, expected $want"
}

# round_trip NAME INPUT_FILE "ARGS1" "ARGS2": ARGS2 undoes ARGS1 byte for byte.
round_trip() {
  name=$1 in=$2
  # shellcheck disable=SC2086
  "$zelctl" conv $3 <"$in" >"$work/mid" || fail "$name: first step exit $?"
  # shellcheck disable=SC2086
  "$zelctl" conv $4 <"$work/mid" >"$work/back" || fail "$name: second step exit $?"
  cmp -s "$in" "$work/back" || fail "$name: round trip differs"
  cmp -s "$in" "$work/mid" && fail "$name: first step changed nothing"
}

expect_exit NoSubcommand 2
expect_exit UnknownSubcommand 2 bogus
expect_exit JcodeWithoutTarget 2 jcode
expect_exit JcodeUnknownTarget 2 jcode --to utf7
expect_exit Base64UnknownMode 2 base64 -x
expect_exit UuRecodeModeIsBase64Only 2 uu -r
expect_exit FromUnknownCharset 2 from latin1
expect_exit EmptyInputIsFine 0 base64 -e

# A read error on standard input (a directory cannot be read) is an error, not an empty or
# cut-off input: a message on stderr, nothing on stdout, exit 1. Every way of reading.
for args in "detect" "jcode --to sjis" "to-sjis" "from utf8" "newline --to lf" "base64 -d" \
            "uu -e" "binhex -d" "header -d"; do
  # shellcheck disable=SC2086
  "$zelctl" conv $args </ >"$work/out" 2>"$work/err"
  rc=$?
  [ "$rc" -eq 1 ] || fail "ReadError ($args): exit $rc, expected 1"
  [ -s "$work/out" ] && fail "ReadError ($args): output on stdout"
  grep -q 'reading standard input' "$work/err" || fail "ReadError ($args): no message on stderr"
done

# Every byte value, NUL and 0xFF included.
i=0
: >"$work/bytes"
while [ $i -lt 256 ]; do
  printf "\\$(printf %03o $i)" >>"$work/bytes"
  i=$((i + 1))
done
[ "$(wc -c <"$work/bytes")" -eq 256 ] || fail "fixture: bytes file is not 256 bytes"

round_trip Base64 "$work/bytes" "base64 -e" "base64 -d"
round_trip Base64WithBreaks "$work/bytes" "base64 -r" "base64 -d"
round_trip UU "$work/bytes" "uu -e" "uu -d"
round_trip BinHex "$work/bytes" "binhex -e" "binhex -d"

# 漢字abc CR LF あ: Shift_JIS through JIS and through EUC-JP.
printf '\212\277\216\232abc\r\n\202\240' >"$work/sjis"
round_trip JcodeJis "$work/sjis" "jcode --to jis" "jcode --to sjis"
round_trip JcodeEuc "$work/sjis" "jcode --to euc" "jcode --to sjis"
expect_hex JcodeToJis "$work/sjis" 1b244234413b7a1b284a6162630d0a1b244224221b284a jcode --to jis

expect_hex DetectSjis "$work/sjis" \
  "$(printf 'incode 5\ncharset 0x0200\n' >"$work/d"; hex "$work/d")" detect

printf 'a\r\nb\r\n' >"$work/crlf"
expect_hex NewlineToLf "$work/crlf" 610a620a newline --to lf
expect_hex NewlineToCr "$work/crlf" 610d620d newline --to cr

# あ in UTF-8 becomes Shift_JIS 0x82 0xA0.
printf '\343\201\202' >"$work/utf8"
expect_hex FromUtf8 "$work/utf8" 82a0 from utf8
expect_hex ToSjisDetects "$work/utf8" 82a0 to-sjis
expect_hex FromSjisUnchanged "$work/sjis" "$(hex "$work/sjis")" from sjis

# Subject 件名 test: encoded word and back to Shift_JIS.
printf '\214\217\226\274 test' >"$work/subject"
"$zelctl" conv header -e <"$work/subject" >"$work/word"
[ "$(cat "$work/word")" = "=?ISO-2022-JP?B?GyRCN29MPhsoSg==?= test" ] ||
  fail "HeaderEncode: got $(cat "$work/word")"
"$zelctl" conv header -d <"$work/word" | "$zelctl" conv jcode --to sjis >"$work/back"
cmp -s "$work/subject" "$work/back" || fail "HeaderRoundTrip: differs"

# conv starts without the libraries of the other subcommands: the dynamic linker opens the
# C++ runtime and the C library only (a conversion would otherwise wait for Qt and the rest).
LD_DEBUG=files "$zelctl" conv from sjis </dev/null 2>"$work/loaded" >/dev/null
others=$(sed -n 's/.*file=\([^ ]*\) \[.*/\1/p' "$work/loaded" | sort -u |
  grep -v -E '^(libc|libm|libstdc\+\+|libgcc_s)\.so')
[ -z "$others" ] || fail "StartsLight: conv loads $others"

[ $failed -eq 0 ] && echo "all zelctl conv checks passed"
exit $failed
