#!/bin/sh
# Each manual page renders through man and groff without a warning.
#   man_pages.sh PAGE...
status=0
for page in "$@"; do
  warnings=$(groff -ww -man -Tutf8 -z "$page" 2>&1)
  if [ -n "$warnings" ]; then
    echo "$page: $warnings"
    status=1
  fi
  text=$(MANWIDTH=80 man -l "$page" 2>&1 >/dev/null)
  if [ -n "$text" ]; then
    echo "$page: man -l: $text"
    status=1
  fi
  if ! MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "EXIT STATUS"; then
    echo "$page: no EXIT STATUS section"
    status=1
  fi
done
exit $status
