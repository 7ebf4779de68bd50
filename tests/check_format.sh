#!/bin/sh
# Every C and C++ file of the tree is as clang-format leaves it, by the
# committed .clang-format. Each version of clang-format lays some code out
# its own way, so only the version the tree is kept with (14) judges it;
# without it the check is skipped (status 77), saying so.
# Argument: the source tree.
set -u
tree=$1
want=14
format=""
for candidate in clang-format-$want clang-format; do
    if command -v "$candidate" >/dev/null 2>&1 &&
        "$candidate" --version | grep -q "version $want\."; then
        format=$candidate
        break
    fi
done
if [ -z "$format" ]; then
    echo "SKIP: clang-format $want is not installed (the tree is kept in its layout)"
    exit 77
fi
cd "$tree" || exit 1
# The files git tracks and those it would (not ignored); a tree without git
# is searched, its build directories left out.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    list() { git ls-files -z --cached --others --exclude-standard -- '*.c' '*.cc' '*.cpp' '*.h'; }
else
    list() {
        find . -path './build*' -prune -o -path ./out -prune -o -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' \
            -o -name '*.h' \) -print0
    }
fi
out=$(list | xargs -0 -r "$format" --dry-run -Werror --style=file 2>&1)
status=$?
if [ $status -ne 0 ]; then
    printf '%s\n' "$out" | grep -E '^[^ ].*: (error|warning):' | cut -d: -f1 | sort -u |
        sed 's/^/not in clang-format'"'"'s layout: /'
    printf '%s\n' "$out" | head -40
    echo "FAIL: run clang-format -i on the files above"
    exit 1
fi
echo "every file in clang-format's layout"
