# The stages a change touches, for `scripts/test.sh --changed`: the files
# changed against main (since this branch left it), uncommitted and
# untracked work included, each mapped to the stages and end-to-end modules
# that test it. The end-to-end tests run in the Chinese locale only; CI and
# `scripts/test.sh` run everything. Sourced by scripts/test.sh.

# The files a change touches, one per line.
changed_files() {
  local base
  base=$(git merge-base HEAD main 2>/dev/null || git rev-parse HEAD)
  {
    git diff --name-only "$base"
    git ls-files --others --exclude-standard
  } | sort -u
}

# want STAGE...: adds stages.
want() { local s; for s in "$@"; do wanted[$s]=1; done; }
# modules PATTERN...: the end-to-end modules to run ("*" for all of them).
modules() {
  want build e2e-zh
  local m
  for m in "$@"; do
    if [ "$m" = "*" ]; then e2e_all=1; else e2e_patterns+=("$m"); fi
  done
}

choose_changed_stages() {
  local f files
  e2e_all=
  files=$(changed_files)
  while read -r f; do
    [ -n "$f" ] || continue
    case $f in
      runtime/* | seal/* | strong/* | letters/* | third_party/*)
        want build unit fuzz package page-check page; modules "*" ;;
      CMakeLists.txt | cmake/*)
        want build unit package page-check reproducible; modules "*" ;;
      cli/*)
        want build unit; modules test_cli test_cli_strong test_recovery_key test_write_races test_faults test_exit ;;
      win/*) want build; modules "*" ;;
      viewer/*)
        modules test_viewer test_bad_input test_locales test_faults test_unchanged_bytes test_resources \
          test_executables test_cli test_sealing test_frame ;;
      strong_viewer/*)
        want package page-check page
        modules test_strong_viewer test_page_letters test_builder_strong test_cli_strong test_resources test_executables ;;
      builder/*)
        want package
        modules test_builder test_sealing test_recovery_key test_temporary_folder test_write_races test_locales \
          test_faults test_bad_input test_resources test_package test_executables ;;
      resources/*) want package; modules test_resources test_builder test_executables ;;
      web/*) want package page-check page ;;
      docs/vesperin.html) want package page-check ;;
      packaging/* | scripts/package.sh | scripts/make_package.py) want package; modules test_package ;;
      scripts/check_reproducible.sh) want package reproducible ;;
      scripts/fuzz.sh | tests/fuzz/*) want fuzz ;;
      scripts/page_test.sh | scripts/build_page.sh | tests/page/*) want page ;;
      scripts/check_executables.py) want build; modules test_executables ;;
      tests/peers/*) want peers ;;
      tests/unit/* | tests/strong/* | tests/letters/* | tests/cli/* | tests/support/*) want unit ;;
      tests/e2e/test_*.py) modules "$(basename "$f" .py)" ;;
      tests/e2e/* | scripts/e2e.sh) modules "*" ;;
    esac
  done <<<"$files"
  if [ -n "$e2e_all" ]; then e2e_patterns=(); fi
  if [ ${#wanted[@]} -eq 0 ]; then
    echo "test --changed: nothing a stage tests has changed against main"
  else
    echo "test --changed: stages ${!wanted[*]}$([ ${#e2e_patterns[@]} -gt 0 ] && echo "; end-to-end modules ${e2e_patterns[*]}")"
  fi
}
