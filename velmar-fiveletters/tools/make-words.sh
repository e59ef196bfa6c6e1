#!/bin/sh
# Makes words.txt: the five-letter lemmas of a to z in WordNet's index
# files, kept only where the American English word list also has them in
# lower case (WordNet lower-cases names, which must not become a day's
# word), in byte order with a comment line naming the source.
#   make-words.sh WORDNET_DIR WORD_LIST OUT
set -eu
wordnet=$1
list=$2
out=$3
tmp=$out.tmp.$$
trap 'rm -f "$tmp" "$tmp.wn" "$tmp.list"' EXIT
for part in noun verb adj adv; do
    grep -v '^ ' "$wordnet/index.$part" | cut -d' ' -f1
done | grep -E '^[a-z]{5}$' | LC_ALL=C sort -u > "$tmp.wn"
grep -E '^[a-z]{5}$' "$list" | LC_ALL=C sort -u > "$tmp.list"
{
    echo "# Five-letter words of WordNet 3.0 that the American English word list also holds in lower case."
    LC_ALL=C comm -12 "$tmp.wn" "$tmp.list"
} > "$tmp"
mv "$tmp" "$out"
